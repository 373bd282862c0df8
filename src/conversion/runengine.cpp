#include "conversion/runengine.h"

#include "conversion/sourcedeletions.h"
#include "conversion/sourcelock.h"
#include "conversion/unfinishedoutput.h"
#include "conversion/verification.h"
#include "converters/converterpool.h"
#include "platform/environment.h"
#include "platform/platform.h"

#include <algorithm>
#include <ctime>

namespace batchconv::conversion {

namespace {

using Kind = JobResult::Kind;
using iview::OutputCare;

} // namespace

const QString skippedAsExisting = QStringLiteral("exists; Overwrite is off");
const QString skippedAsWrittenInThisRun = QStringLiteral("written earlier in this run");
const QString skippedAsClaimed = QStringLiteral("another copy of batchconv is converting it");

RunEngine::RunEngine(Platform &platform, QObject *parent)
    : QObject(parent), m_platform(platform), m_converters(new ConverterPool(this)),
      m_deletions(new SourceDeletions(platform, this))
{
    connect(m_deletions, &SourceDeletions::done, this, &RunEngine::deletionDone);
}

// Converters still running are left to finish by themselves (see ProcessRun); their sources stay.
RunEngine::~RunEngine() = default;

void RunEngine::start(const QList<Job> &jobs, const RunSettings &settings)
{
    if (m_state != State::Idle)
        return;
    m_jobs = jobs;
    m_settings = settings;
    m_written = {};
    m_files = QList<JobFiles>(jobs.size());
    m_starts = QList<JobStart>(jobs.size());
    m_syncedHere.clear();
    m_deletions->reset(settings.deleteMode);
    m_waiting.clear();
    m_converting.clear();
    m_settling.clear();
    m_nextToReach = 0;
    const ProgramEnvironment &environment = m_platform.environment();
    m_converters->prepare(settings.converterPath, settings.converters, jobs.size(),
                          {environment.converterTimeoutMs, environment.converterMemoryBytes},
                          environment.convertersStayUp);
    m_state = State::Running;
    // Every signal of the run comes from the event loop, none from inside start().
    QMetaObject::invokeMethod(this, &RunEngine::dispatch, Qt::QueuedConnection);
}

void RunEngine::stop()
{
    if (m_state != State::Running)
        return;
    m_state = State::Stopping;
    // With no converter in flight, no converter's end would arrive to finish the run, so the check
    // is queued here.
    QMetaObject::invokeMethod(this, &RunEngine::finishIfDone, Qt::QueuedConnection);
}

void RunEngine::dispatch()
{
    // A slot that runs events of its own may bring a converter's end in here; the outer call goes on.
    if (m_dispatching)
        return;
    m_dispatching = true;
    const auto converters = std::size_t(std::max(1, m_settings.converters));
    while (m_state == State::Running && m_converting.size() < converters) {
        if (const int waiting = firstWaitingThatMayBegin(); waiting >= 0) {
            m_waiting.erase(waiting);
            begin(waiting);
        } else if (m_nextToReach < m_jobs.size()) {
            reach(m_nextToReach++);
        } else {
            break;
        }
    }
    m_dispatching = false;
    // With no converter at work, no deletion is worth waiting for: the run's end, or a job, may wait on it.
    if (m_converting.empty())
        m_deletions->hurry();
    finishIfDone();
}

void RunEngine::reach(int index)
{
    emit jobReached(index);
    // A slot may have stopped the run: the job then counts as reached but never begins, and no
    // jobFinished() follows.
    if (m_state != State::Running)
        return;
    const Job &job = m_jobs.at(index);
    m_files[index] = JobFiles(job.source, job.destination);
    if (mayBegin(index))
        begin(index);
    else
        m_waiting.insert(index);
}

bool RunEngine::mayBegin(int index) const
{
    const auto sharesWithEarlier = [&](const std::set<int> &unfinished) {
        return std::any_of(unfinished.begin(), unfinished.lower_bound(index),
                           [&](int earlier) { return m_files[earlier].sharesWith(m_files[index]); });
    };
    return !sharesWithEarlier(m_converting) && !sharesWithEarlier(m_settling) &&
           !sharesWithEarlier(m_waiting);
}

int RunEngine::firstWaitingThatMayBegin() const
{
    const auto found =
        std::find_if(m_waiting.begin(), m_waiting.end(), [this](int index) { return mayBegin(index); });
    return found == m_waiting.end() ? -1 : *found;
}

void RunEngine::begin(int index)
{
    const Job &job = m_jobs.at(index);
    if (job.source.isEmpty()) {
        complete(index, {Kind::Empty, {}, {}});
        return;
    }
    if (m_written.contains(job.destination)) {
        complete(index, {Kind::Skipped, skippedAsWrittenInThisRun, {}});
        return;
    }
    if (!m_settings.overwrite && destinationExists(job.destination)) {
        complete(index, {Kind::Skipped, skippedAsExisting, {}});
        return;
    }
    if (const QString problem = sourceProblem(job.source); !problem.isEmpty()) {
        complete(index, {Kind::Failed, problem, {}});
        return;
    }
    std::unique_ptr<SourceLock> claim = SourceLock::take(job.source, m_platform.environment().runtimeFolder);
    if (!claim) {
        complete(index, {Kind::Skipped, skippedAsClaimed, {}});
        return;
    }
    m_claims[index] = std::move(claim);
    // A deletion or a replacement of the source depends on what the converter writes: it reads it back before
    // it says so, and syncs it unless this program does that for many at once before the source goes. A
    // replacement is synced by the converter: once the new file has the source's name, the old one is gone.
    OutputCare care = OutputCare::Plain;
    if (sameFile(job.source, job.destination)) {
        care = OutputCare::Safe;
    } else if (m_settings.deleteMode != DeleteMode::Keep) {
        care = m_deletions->watch(job.destination) ? OutputCare::ReadBack : OutputCare::Safe;
        if (care == OutputCare::ReadBack)
            m_syncedHere.insert(index);
    }
    m_starts[index] = recordJobStart(job.source, job.destination);
    timespec started = {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
    auto *run = m_converters->run(m_settings.converterPath, converterArguments(job.call), job.workingFolder,
                                  this, care);
    connect(run, &converters::ConverterRun::ended, this,
            [this, index, run, started](const RunOutcome &outcome) {
                run->deleteLater();
                // A converter ended in the middle of its job cannot remove its unfinished output itself.
                if (outcome.crashed)
                    removeUnfinishedOutput(m_jobs.at(index).destination, started);
                converterEnded(index, outcome);
            });
    m_converting.insert(index);
    run->start();
}

void RunEngine::converterEnded(int index, const RunOutcome &outcome)
{
    m_converting.erase(index);
    const Job &job = m_jobs.at(index);
    // The source's own file now holds the result: the user chose to re-encode it in place.
    const bool inPlace = sameFile(job.source, job.destination);
    const std::optional<Problem> partial = firstFrameOnly(outcome, job.call, job.destination);
    const Problem problem = partial ? Problem{} : conversionProblem(outcome, job.call, job.destination);
    if (!problem.isEmpty()) {
        complete(index, {Kind::Failed, problem.reason, problem.detail});
    } else if (!writtenByThisJob(m_starts.at(index), job.destination)) {
        // A status 0 beside an older file of that name: nothing of this job's is there.
        complete(index, {Kind::Failed, QStringLiteral("the converter wrote no new destination file"), {}});
    } else if (partial) {
        // The other frames live only in the source: whatever the run asks, it stays.
        m_written.add(job.destination);
        complete(index, {Kind::Kept, QStringLiteral("kept: ") + partial->reason, partial->detail, inPlace});
    } else {
        m_written.add(job.destination);
        converted(index, inPlace);
    }
    dispatch();
}

void RunEngine::converted(int index, bool inPlace)
{
    const Job &job = m_jobs.at(index);
    // Re-encoded in place: the source now holds the result.
    if (m_settings.deleteMode == DeleteMode::Keep || inPlace) {
        complete(index, {Kind::Converted, {}, {}, inPlace});
        return;
    }
    m_settling.insert(index);
    m_deletions->add({index, job.source, job.destination, m_starts.at(index), fileStateOf(job.destination),
                      m_syncedHere.count(index) == 0});
}

void RunEngine::deletionDone(int index, const JobResult &result)
{
    complete(index, result);
    dispatch();
}

void RunEngine::complete(int index, const JobResult &result)
{
    m_converting.erase(index);
    m_settling.erase(index);
    m_claims.erase(index);
    emit jobFinished(index, result);
}

void RunEngine::finishIfDone()
{
    if (m_state == State::Idle || m_dispatching || !m_converting.empty() || !m_settling.empty())
        return;
    const bool jobsLeft = m_nextToReach < m_jobs.size() || !m_waiting.empty();
    if (jobsLeft && m_state == State::Running)
        return;
    m_state = State::Idle;
    m_converters->close();
    emit finished();
}

bool RunEngine::destinationExists(const QString &path) const
{
    const std::optional<FileAttributes> attributes = m_platform.attributes(path);
    // A folder at that path does not count as an existing destination.
    return attributes && !attributes->isFolder;
}

} // namespace batchconv::conversion
