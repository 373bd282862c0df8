#pragma once

#include "conversion/deletiongate.h"
#include "conversion/job.h"
#include "conversion/jobfiles.h"
#include "conversion/writtendestinations.h"

#include <QList>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>

namespace batchconv {
class Platform;
}
namespace batchconv::converters {
class ConverterPool;
struct RunOutcome;
} // namespace batchconv::converters

namespace batchconv::conversion {

using converters::ConverterPool;
using converters::RunOutcome;
class SourceDeletions;
class SourceLock;

/** Why an entry was skipped: its destination existed and the run may not overwrite it. */
extern const QString skippedAsExisting;
/** Why an entry was skipped: an earlier entry of the same run wrote its destination. */
extern const QString skippedAsWrittenInThisRun;
/** Why an entry was skipped: another copy of the program is converting its source (see SourceLock). */
extern const QString skippedAsClaimed;

/**
 * Converts a list of jobs with up to RunSettings::converters converters at once, dispatching in list
 * order, without widgets and without blocking: processes are watched through the event loop.
 *
 * Per job: a destination this run already wrote, or an existing one without overwrite, is skipped;
 * the source must be an existing regular file. The source is deleted as asked only when the converter
 * ended with status 0 and this job wrote the destination, the converter read it back whole (it is told
 * that a deletion depends on its output), and the source is still the file it read; never when it is the
 * destination itself, nor when the destination holds only its first frame; and a failed trash is never
 * followed by a permanent delete. Before a source goes, its destination reaches the disk: synced by this
 * program with the others written meanwhile, or by its converter where that cannot be; sources go on a thread
 * of their own (see SourceDeletions). A source another copy of the program is converting is skipped. Two jobs
 * that share a file (source or destination, by path or by identity) never run at the same time: the later one
 * waits for the earlier.
 */
class RunEngine : public QObject
{
    Q_OBJECT

public:
    /** Idle before the first run and after each; Stopping from stop() until the jobs in flight have ended. */
    enum class State { Idle, Running, Stopping };

    explicit RunEngine(Platform &platform, QObject *parent = nullptr);
    ~RunEngine() override;

    /** Starts the run; ignored unless idle. Every signal of the run comes from the event loop. */
    void start(const QList<Job> &jobs, const RunSettings &settings);
    /** No further job starts; the ones in flight finish (deletions included), then finished(). */
    void stop();

    State state() const { return m_state; }
    /** The jobs converted whose sources are still to be deleted: not finished yet. */
    qsizetype awaitingDeletion() const { return qsizetype(m_settling.size()); }

signals:
    /**
     * Job index has had its turn, in list order, once per job the run reaches: it begins, or waits for
     * an earlier job it shares a file with. A stop leaves a waiting job unfinished.
     */
    void jobReached(int index);
    /** Job index has ended (its deletion included): once per job that began. */
    void jobFinished(int index, const batchconv::conversion::JobResult &result);
    /** Nothing runs any more: every job has finished, or the run was stopped and its jobs in flight ended. */
    void finished();

private:
    /** Deals with the next jobs while converters are free; ends the run when nothing is left. */
    void dispatch();
    /** Job index's turn in list order: it begins, or waits for an earlier job it shares a file with. */
    void reach(int index);
    /** Whether no earlier job that has not finished shares a file with job index. */
    bool mayBegin(int index) const;
    /** The first waiting job that may begin now, or -1. */
    int firstWaitingThatMayBegin() const;
    /** Skips, fails or starts the converter for job index. */
    void begin(int index);
    void converterEnded(int index, const RunOutcome &outcome);
    /**
     * How a job whose converter wrote its destination goes on: it ends when nothing is deleted, or its source
     * stays; otherwise its source goes once the destination is on the disk.
     */
    void converted(int index, bool inPlace);
    /** Job index has ended once its source went as the run asks, or stayed. */
    void deletionDone(int index, const JobResult &result);
    void complete(int index, const JobResult &result);
    void finishIfDone();
    bool destinationExists(const QString &path) const;

    Platform &m_platform;
    ConverterPool *m_converters;
    SourceDeletions *m_deletions;
    QList<Job> m_jobs;
    RunSettings m_settings;
    WrittenDestinations m_written;
    QList<JobFiles> m_files;    ///< per job, once it has been reached
    QList<JobStart> m_starts;   ///< per job, its files as they were when its converter started
    std::set<int> m_syncedHere; ///< the jobs whose destinations this program syncs, not their converters
    std::map<int, std::unique_ptr<SourceLock>> m_claims; ///< the sources of the jobs under way
    std::set<int> m_waiting; ///< reached, waiting for an earlier job that shares a file
    std::set<int> m_converting;
    std::set<int> m_settling; ///< converted, their sources waiting to go
    int m_nextToReach = 0;
    State m_state = State::Idle;
    bool m_dispatching = false;
};

} // namespace batchconv::conversion
