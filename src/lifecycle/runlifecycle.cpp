#include "lifecycle/runlifecycle.h"

#include "conversion/runengine.h"
#include "platform/environment.h"
#include "platform/platform.h"
#include "startup/startup.h"

#include <QFileInfo>

#include <utility>

namespace batchconv::lifecycle {

using conversion::JobResult;
using startup::JobKind;

namespace {

/** A report line as the file list shows it: one line, whatever the entry holds. */
QString reportLine(const conversion::RunReport::Line &line)
{
    QString entry = line.entry;
    entry.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    return entry + QStringLiteral(": ") + line.reason;
}

} // namespace

RunLifecycle::RunLifecycle(Platform &platform)
    : m_platform(platform), m_engine(std::make_unique<conversion::RunEngine>(platform))
{
    connect(m_engine.get(), &conversion::RunEngine::jobReached, this, &RunLifecycle::jobReached);
    connect(m_engine.get(), &conversion::RunEngine::jobFinished, this, &RunLifecycle::jobFinished);
    connect(m_engine.get(), &conversion::RunEngine::finished, this, &RunLifecycle::runEnded);
}

// Converters still running are left to finish by themselves (see RunEngine); their sources stay.
RunLifecycle::~RunLifecycle() = default;

void RunLifecycle::prepare(const startup::StartupState &state, double barWidth)
{
    m_kind = state.kind;
    m_source = state.source;
    m_leftOut = state.leftOut;
    m_caption = state.statusText;
    m_bar = design::ProgressBar(barWidth);
}

void RunLifecycle::dropJob()
{
    m_kind = JobKind::None;
}

void RunLifecycle::convert(const ChosenOptions &options)
{
    switch (m_phase) {
    case Phase::Ready:
        start(options);
        break;
    case Phase::Reporting:
        // The report stays on screen until the user is done with it; the button then only closes.
        closeWith(exitStatusNow());
        break;
    case Phase::Running:
    case Phase::Stopping:
    case Phase::Closed:
        break;
    }
}

void RunLifecycle::close()
{
    switch (m_phase) {
    case Phase::Ready:
        closeWith(0);
        break;
    case Phase::Running:
        // The jobs in flight finish, their deletions included; none starts after them.
        enter(Phase::Stopping);
        m_engine->stop();
        break;
    case Phase::Reporting:
        closeWith(exitStatusNow());
        break;
    case Phase::Stopping:
    case Phase::Closed:
        break;
    }
}

int RunLifecycle::endAtOnce()
{
    // The window vanishes in the middle of the run: without a word, nothing would tell what it did.
    if (m_phase == Phase::Running || m_phase == Phase::Stopping)
        m_platform.notify(m_report.stoppedNotice(m_runSources.size(), m_engine->awaitingDeletion()), {});
    return exitStatusNow();
}

int RunLifecycle::exitStatusNow() const
{
    switch (m_phase) {
    case Phase::Ready:
        return 0;
    case Phase::Running:
    case Phase::Stopping:
        return 1;
    case Phase::Reporting:
        return m_report.hasFailures() ? 1 : 0;
    case Phase::Closed:
        break;
    }
    return m_closeStatus;
}

QString RunLifecycle::lineDetail(int line) const
{
    if (m_phase != Phase::Reporting || line < 0 || line >= m_report.lines().size())
        return {};
    return m_report.lines().at(line).detail;
}

void RunLifecycle::start(const ChosenOptions &options)
{
    emit progressChanged(m_bar);
    if (m_kind == JobKind::None) {
        closeWith(0);
        return;
    }

    conversion::RunSettings settings;
    static_cast<conversion::ConversionOptions &>(settings) = options;
    settings.converterPath = conversion::converterPath(m_platform.programFolder());
    settings.converters = m_platform.environment().convertersAtOnce;
    QList<conversion::Job> jobs;
    if (m_kind == JobKind::SingleFile) {
        jobs << conversion::singleFileJob(m_source.folder, m_source.fileName, options.baseName, settings);
        settings.converters = 1;
    } else {
        for (const QString &entry : options.entries)
            jobs << conversion::listEntryJob(entry, settings);
    }
    m_runSources.clear();
    for (const conversion::Job &job : std::as_const(jobs))
        m_runSources << job.source;
    m_extension = options.extension;
    m_deleteMode = options.deleteMode;
    m_finishedJobs = 0;
    // The bar counts the entries of this run, however the list was edited since it was loaded.
    if (m_kind == JobKind::List)
        m_bar.entries = jobs.size();
    m_report = {};
    // Names that could not be listed belong to the run the user asked for: they have failed from its start.
    for (const startup::LeftOut &leftOut : std::as_const(m_leftOut))
        m_report.addFailed(leftOut.name, leftOut.reason);

    enter(Phase::Running);
    m_engine->start(jobs, settings);
}

void RunLifecycle::jobReached(int index)
{
    if (m_kind != JobKind::List)
        return;
    m_caption = design::nextCaption(m_caption);
    const QString name = QFileInfo(m_runSources.at(index)).fileName();
    emit captionAdvanced(name.isEmpty() ? m_caption : m_caption + QStringLiteral("  ") + name);
}

void RunLifecycle::jobFinished(int index, const JobResult &result)
{
    m_report.add(m_runSources.at(index), result, index);
    ++m_finishedJobs;
    if (m_kind != JobKind::List)
        return;
    // In a list the skip is heard as it happens, and read in the report at the end.
    if (result.kind == JobResult::Kind::Skipped)
        m_platform.beep();
    m_bar.advance();
    emit progressChanged(m_bar);
}

void RunLifecycle::runEnded()
{
    if (m_phase == Phase::Stopping) {
        // Closed during the run: entries that never ran make it an interrupted run.
        closeWith(m_report.hasFailures() || m_finishedJobs < m_runSources.size() ? 1 : 0);
        return;
    }
    if (m_kind == JobKind::List) {
        m_bar.finish();
        emit progressChanged(m_bar);
    }
    // A skip or a kept source is no failure, yet the user must learn what was not converted, or not all of
    // it.
    if (!m_report.needsReading()) {
        // The window closes as designed; the desktop says what the run did.
        if (const QString notice = m_report.doneNotice(m_extension, m_deleteMode); !notice.isEmpty())
            m_platform.notify(notice, {});
        closeWith(0);
        return;
    }
    enter(Phase::Reporting);
    ReportView view{m_report.summary(), {}};
    for (const conversion::RunReport::Line &line : m_report.lines())
        view.lines << reportLine(line);
    emit reportReady(view);
}

void RunLifecycle::enter(Phase phase)
{
    m_phase = phase;
    emit phaseChanged(phase);
}

void RunLifecycle::closeWith(int status)
{
    m_closeStatus = status;
    enter(Phase::Closed);
    emit closeRequested(status);
}

} // namespace batchconv::lifecycle
