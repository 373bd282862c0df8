#include "window/runcontroller.h"

#include "conversion/runengine.h"
#include "design/formats.h"
#include "design/progress.h"
#include "platform/platform.h"
#include "startup/startup.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/controls.h"
#include "window/filelist.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace batchconv {

using conversion::DeleteMode;
using conversion::Job;
using conversion::JobResult;
using conversion::RunEngine;
using conversion::RunSettings;

namespace {

const QString leftOutReason = QStringLiteral("left out: the name holds a line break");

} // namespace

RunController::RunController(Form1 &form, Controls &controls, Platform &platform)
    : QObject(&form), m_form(form), m_controls(controls), m_platform(platform),
      m_engine(new RunEngine(platform, this))
{
    connect(m_engine, &RunEngine::jobStarted, this, [this] {
        if (m_kind == startup::JobKind::List)
            m_controls.statusLine->setText(design::nextCaption(m_controls.statusLine->text()));
    });
    connect(m_engine, &RunEngine::jobFinished, this, [this] {
        if (!m_progress)
            return;
        m_progress->advance();
        showProgress();
    });
    connect(m_engine, &RunEngine::finished, this, &RunController::runEnded);
}

void RunController::prepare(const startup::StartupState &state, double barWidth)
{
    m_kind = state.kind;
    m_source = state.source;
    m_loadedEntries = state.entries;
    m_leftOut = state.leftOut;
    if (m_kind == startup::JobKind::List)
        m_progress.emplace(barWidth, state.entries.size());
}

void RunController::dropJob()
{
    m_kind = startup::JobKind::None;
}

void RunController::start()
{
    if (m_engine->isRunning())
        return;
    if (m_reportShown) {
        // The report stays on screen until the user is done with it; the button then only closes.
        m_form.unload(exitStatusNow());
        return;
    }
    m_controls.progressBar->setVisible(true);
    if (m_kind == startup::JobKind::None) {
        m_form.unload(0);
        return;
    }

    RunSettings settings = settingsFromControls();
    QList<Job> jobs;
    if (m_kind == startup::JobKind::SingleFile) {
        const Job job = conversion::singleFileJob(m_source.folder, m_source.fileName,
                                                  m_controls.statusLine->text(), settings);
        const auto existing = m_platform.attributes(job.destination);
        if (!settings.overwrite && existing && !existing->isFolder) {
            m_form.unload(0);
            return;
        }
        jobs << job;
        settings.converters = 1;
    } else {
        // The list as it stands now is the job; it is read once, here.
        for (const QString &entry : entriesFromFileList())
            jobs << conversion::listEntryJob(entry, settings);
    }
    lockOptions();
    m_engine->start(jobs, settings);
}

RunSettings RunController::settingsFromControls() const
{
    const Controls &c = m_controls;
    RunSettings settings;
    settings.extension = c.formatList->currentText();
    if (design::sendsQuality(c.formatList->currentIndex()))
        settings.quality = design::qualityToSend(c.qualityList->currentText(), c.qualitySlider->value());
    settings.overwrite = c.overwriteCheck->checkState() != Qt::Unchecked;
    if (c.deleteAfterCheck->checkState() == Qt::Checked)
        settings.deleteMode = c.trashOption->isChecked() ? DeleteMode::Trash : DeleteMode::ForGood;
    settings.converterPath = conversion::converterPath(m_platform.programFolder());
    settings.converters = conversion::convertersAtOnce();
    return settings;
}

QStringList RunController::entriesFromFileList() const
{
    // Unedited, the list is exactly what start-up loaded, even a name the text box cannot show as is.
    if (!m_controls.fileList->document()->isModified())
        return m_loadedEntries;
    return fileListEntries(m_controls.fileList);
}

void RunController::lockOptions()
{
    const Controls &c = m_controls;
    // The run keeps the options it started with; the watcher must not enable them again.
    c.statusTimer->stop();
    for (QWidget *control :
         std::initializer_list<QWidget *>{c.formatList, c.qualityList, c.qualitySlider, c.qualityLabel,
                                          c.overwriteCheck, c.deleteAfterCheck, c.trashFrame, c.trashOption,
                                          c.deleteForGoodOption, c.fileList, c.statusLine})
        control->setEnabled(false);
}

void RunController::showProgress()
{
    QLineEdit *bar = m_controls.progressBar;
    setWidthTwips(bar, m_progress->width);
    bar->setText(m_progress->text);
    setBackColor(bar, m_progress->color);
}

bool RunController::takeOverClose()
{
    if (m_engine->isRunning()) {
        m_stopRequested = true;
        m_engine->stop();
        return true;
    }
    if (m_reportShown) {
        m_form.unload(exitStatusNow());
        return true;
    }
    return false;
}

int RunController::exitStatusNow() const
{
    if (m_engine->isRunning() || m_reportFailed)
        return 1;
    return 0;
}

QString RunController::lineDetail(int line) const
{
    return m_reportShown ? m_lineDetails.value(line) : QString();
}

void RunController::runEnded()
{
    if (m_progress && !m_stopRequested) {
        m_progress->finish();
        showProgress();
    }
    const bool failed = m_engine->report().hasFailures() || !m_leftOut.isEmpty();
    if (m_stopRequested) {
        // Closed during the run: entries that never ran make it an interrupted run.
        m_form.unload(failed || !m_engine->allJobsDone() ? 1 : 0);
        return;
    }
    // A kept source is no failure, yet the user must learn that its destination is not all of it.
    if (!failed && !m_engine->report().hasKept()) {
        m_form.unload(0);
        return;
    }
    showReport();
}

void RunController::showReport()
{
    Controls &c = m_controls;
    conversion::RunReport report = m_engine->report();
    for (const QString &name : m_leftOut)
        report.addFailed(name, leftOutReason);
    m_reportShown = true;
    m_reportFailed = report.hasFailures();
    // The bar lies over the status line; the report must not sit under it.
    c.progressBar->setVisible(false);
    // Enabled and read-only: the summary stands at normal contrast, and can be selected and copied.
    c.statusLine->setReadOnly(true);
    c.statusLine->setEnabled(true);
    c.statusLine->setText(report.summary());
    QStringList lines;
    m_lineDetails.clear();
    for (const conversion::RunReport::Line &line : report.lines()) {
        QString entry = line.entry;
        entry.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        lines << entry + QStringLiteral(": ") + line.reason;
        m_lineDetails << line.detail;
    }
    c.fileList->setReadOnly(true);
    c.fileList->setEnabled(true);
    c.fileList->setVisible(true);
    setFileListEntries(c.fileList, lines);
    if (m_kind != startup::JobKind::List)
        m_form.setOuterHeightTwips(Form1::listOuterHeightTwips);
}

} // namespace batchconv
