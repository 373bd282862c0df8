/*
 * Drives a conversion from the window: start() picks the single-file or the list path, conversions
 * go through runAndWait() or startDetached(), and the outcomes gather in a RunReport that finish()
 * turns into a closed window or a report on screen. Three flags carry the state between events:
 * m_running while a run waits for its converter, m_stopRequested once a close arrives during that
 * wait, and m_failed after a run with failures. Because the window stays live during a wait,
 * start() and takeOverClose() can be entered in the middle of a run, so both test these flags
 * first.
 */
#include "conversion/conversionrun.h"

#include "conversion/commandline.h"
#include "conversion/joblistscan.h"
#include "conversion/processrunner.h"
#include "conversion/progress.h"
#include "conversion/runreport.h"
#include "conversion/verification.h"
#include "conversion/writtendestinations.h"
#include "platform/platform.h"
#include "window/controlprops.h"
#include "window/form1.h"
#include "window/joblisttext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>

namespace batchconv {

using namespace conversion;

ConversionRun::ConversionRun(Form1 &form) : QObject(&form), m_form(form)
{
}

void ConversionRun::start()
{
    if (m_running)
        return;
    if (m_failed) {
        // The report stays on screen until the user is done with it; the button then only closes.
        m_form.unload(exitStatus());
        return;
    }
    m_form.Text4->setVisible(true);
    const QString kind = m_form.jobKind();
    if (kind == jobkind::none) {
        m_form.unload(0);
        return;
    }
    m_form.state.ConverterPath = converterPath(m_form.platform().programFolder());
    if (kind == jobkind::singleFile)
        runSingleFile();
    else
        runList();
}

bool ConversionRun::takeOverClose()
{
    // The converter at work is not interrupted: runList() tests the flag after each entry and
    // leaves its loop, and finish() then closes the window even when failures were recorded.
    if (m_running) {
        m_stopRequested = true;
        return true;
    }
    if (m_failed) {
        m_form.unload(exitStatus());
        return true;
    }
    return false;
}

void ConversionRun::runSingleFile()
{
    const QString &folder = m_form.state.PathParts[3];
    const QString &fileName = m_form.state.PathParts[2];
    const QString extension = m_form.Combo1->currentText();
    const QString baseName = m_form.Text1->text();
    // The full path serves the checks made here, while the converter is told only the bare name;
    // that is why both ways of starting it below pass folder as the working folder.
    const QString destination = singleFileDestinationPath(folder, baseName, extension);
    if (!overwriteAllowed() && destinationExists(destination)) {
        m_form.unload(0);
        return;
    }

    const ConverterCall call = singleFileCall(folder, fileName, baseName, extension, qualityToSend());
    m_form.state.RunCommand = commandLineText(m_form.state.ConverterPath, call);
    RunReport report;
    if (const QString problem = sourceProblem(call.source); !problem.isEmpty()) {
        report.addFailed(call.source, problem);
        finish(report);
        return;
    }

    // Without a deletion no later step depends on the result, so the converter is started and left
    // to itself: only a failure to start can reach the report.
    if (m_form.DeleteCheck->checkState() != Qt::Checked) {
        RunOutcome notStarted;
        if (!startDetached(m_form.state.ConverterPath, converterArguments(call), folder,
                           &notStarted.startError))
            report.addFailed(call.source, conversionProblem(notStarted, call, destination).reason);
        finish(report);
        return;
    }

    // Deleting afterwards needs the converter's outcome, so this run waits, as a list run does.
    m_running = true;
    m_stopRequested = false;
    const RunOutcome outcome = runAndWait(m_form.state.ConverterPath, converterArguments(call), folder);
    // Must be cleared before the report is shown, or start() would ignore the click that closes
    // the window.
    m_running = false;
    if (const Problem problem = conversionProblem(outcome, call, destination); !problem.isEmpty())
        report.addFailed(call.source, problem.reason, problem.detail);
    else
        conversionDone(call.source, destination, report);
    finish(report);
}

void ConversionRun::runList()
{
    m_running = true;
    m_stopRequested = false;
    // The list as it stands now is the job; edits made while it runs do not change it.
    const QStringList entries = jobEntries(jobListText(m_form.Text3));
    WrittenDestinations written;
    RunReport report;
    for (const QString &entry : entries) {
        convertEntry(entry, written, report);
        // An empty or skipped entry widens the bar too, since convertEntry() simply returns for
        // it.
        growProgress(ProgressStep::Entry);
        if (m_stopRequested)
            break;
    }
    m_running = false;
    if (!m_stopRequested)
        growProgress(ProgressStep::EndOfRun);
    finish(report);
}

void ConversionRun::convertEntry(const QString &entry, WrittenDestinations &written, RunReport &report)
{
    m_form.Text1->setText(nextCaption(m_form.Text1->text()));
    if (entry.isEmpty())
        return;

    const ConverterCall call = listEntryCall(entry, m_form.Combo1->currentText(), qualityToSend());
    const QString &destination = call.destination;
    // A destination already written in this run is skipped even when overwriting is allowed: with
    // a.bmp and a.png both bound for the same name, the second does not replace the first one's
    // result.
    if (written.contains(destination) || (!overwriteAllowed() && destinationExists(destination))) {
        m_form.platform().beep();
        report.addSkipped();
        return;
    }

    m_form.state.RunCommand = commandLineText(m_form.state.ConverterPath, call);
    if (const QString problem = sourceProblem(entry); !problem.isEmpty()) {
        report.addFailed(entry, problem);
        return;
    }
    const RunOutcome outcome = runAndWait(m_form.state.ConverterPath, converterArguments(call));
    if (const Problem problem = conversionProblem(outcome, call, destination); !problem.isEmpty()) {
        report.addFailed(entry, problem.reason, problem.detail);
        return;
    }
    // Recorded only after success, so a failed entry leaves its destination open to a later one,
    // and before the deletion, whose failure does not undo the written result.
    written.add(destination);
    conversionDone(entry, destination, report);
}

void ConversionRun::conversionDone(const QString &source, const QString &destination, RunReport &report)
{
    // A conversion whose source could not be removed is reported as a failure although its result
    // exists, which also makes the exit status 1.
    if (const QString problem = deleteIfAsked(source, destination); !problem.isEmpty())
        report.addFailed(source, problem);
    else
        report.addConverted();
}

QString ConversionRun::deleteIfAsked(const QString &source, const QString &destination)
{
    if (m_form.DeleteCheck->checkState() != Qt::Checked)
        return {};
    // Converted in place: the source now holds the result.
    if (sameFile(source, destination))
        return {};
    Platform &platform = m_form.platform();
    if (m_form.Option1[0]->isChecked()) {
        if (!platform.moveToTrash(source))
            return QStringLiteral("converted, but the source could not be moved to the trash");
    } else if (!platform.removeFile(source)) {
        return QStringLiteral("converted, but the source could not be deleted");
    }
    return {};
}

std::optional<int> ConversionRun::qualityToSend() const
{
    if (!sendsQuality(m_form.Combo1->currentIndex()))
        return std::nullopt;
    return conversion::qualityToSend(m_form.Combo2->currentText(), m_form.HScroll1->value());
}

bool ConversionRun::destinationExists(const QString &path) const
{
    const std::optional<FileAttributes> attributes = m_form.platform().attributes(path);
    // A folder at that path does not count as an existing destination.
    return attributes && !attributes->isFolder;
}

bool ConversionRun::overwriteAllowed() const
{
    // A partly checked box allows overwriting as well, whereas deletion needs a fully checked one.
    return m_form.sobreescribir->checkState() != Qt::Unchecked;
}

void ConversionRun::growProgress(ProgressStep step)
{
    QLineEdit *bar = m_form.Text4;
    const bool runEnded = step == ProgressStep::EndOfRun;
    setWidthTwips(bar, widthTwips(bar) + m_form.state.BarStep);
    // Measured from the bar's width after the step, not from a count of entries.
    const int percent = percentOf(widthTwips(bar), m_form.state.BarWidth);
    bar->setText(runEnded ? finalPercentText(percent) : percentText(percent));
    setBackColor(bar, runEnded ? finalBarColor(backColor(bar)) : nextBarColor(backColor(bar)));
}

void ConversionRun::finish(const RunReport &report)
{
    // Set first, because exitStatus() reads it: a stopped run that had failures closes with 1, a
    // clean one with 0.
    m_failed = report.hasFailures();
    if (!m_failed || m_stopRequested) {
        m_form.unload(exitStatus());
        return;
    }
    // The bar lies over Text1; the report must not sit under it.
    m_form.Text4->setVisible(false);
    m_form.Text1->setText(report.summary());
    setJobListText(m_form.Text3, report.failuresText());
}

} // namespace batchconv
