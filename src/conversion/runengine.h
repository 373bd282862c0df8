#pragma once

#include "conversion/commandline.h"
#include "conversion/jobfiles.h"
#include "conversion/runreport.h"
#include "conversion/writtendestinations.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

namespace batchconv {
class Platform;
}

namespace batchconv::conversion {

struct RunOutcome;

/** What happens to a source once it has been converted. */
enum class DeleteMode { Keep, Trash, ForGood };

/** The options a run takes once, when it starts; nothing read later changes them. */
struct RunSettings
{
    QString extension;          ///< the target extension as the format list shows it
    std::optional<int> quality; ///< the JPEG quality to send, or none
    bool overwrite = false;     ///< when false, an existing destination is skipped with a beep
    DeleteMode deleteMode = DeleteMode::Keep;
    QString converterPath;
    int converters = 1; ///< how many converters may run at once (1 or more)
};

/**
 * How many converters run at once: the whole number in BATCHCONV_JOBS when it is 1 or more,
 * otherwise the number of cores this program may use.
 */
int convertersAtOnce();
/** The same decision from its inputs: the variable's text (null when unset) and the core count. */
int convertersAtOnce(const QByteArray &jobsVariable, int cores);

/** One conversion: what the converter is told, where it starts and where its result lands. */
struct Job
{
    QString source;        ///< as listed; empty for an empty list line, which converts nothing
    ConverterCall call;    ///< the converter's arguments
    QString destination;   ///< the destination's path as this program reaches it
    QString workingFolder; ///< where the converter starts; empty: the current folder
};

/** The job of one list entry (its destination is the entry's stem with the new extension). */
Job listEntryJob(const QString &entry, const RunSettings &settings);

/** The job of the single source folder + fileName, written beside it as baseName.extension. */
Job singleFileJob(const QString &folder, const QString &fileName, const QString &baseName,
                  const RunSettings &settings);

/** How one job ended. */
struct JobResult
{
    /** Kept: converted, but the destination holds only the first of the source's frames; the source stays. */
    enum class Kind { Empty, Converted, Skipped, Failed, Kept };
    Kind kind = Kind::Empty;
    QString reason; ///< failed or kept: a short reason a user can act on, without the path
    QString detail; ///< failed or kept: the converter's own stderr line, when it wrote one
};

/**
 * Converts a list of jobs with up to RunSettings::converters converters at once, dispatching in list
 * order, without widgets and without blocking: processes are watched through the event loop.
 *
 * Per job: a destination this run already wrote, or an existing one without overwrite, is skipped
 * with a beep; the source must be an existing regular file; the converter's outcome is verified
 * before the source is deleted as asked (never when it is the destination itself, nor when the
 * destination holds only its first frame), and a failed trash is never followed by a permanent
 * delete. Two jobs that share a file (source or destination, by path or by identity) never run at the
 * same time: the later one waits for the earlier.
 */
class RunEngine : public QObject
{
    Q_OBJECT

public:
    explicit RunEngine(Platform &platform, QObject *parent = nullptr);
    ~RunEngine() override;

    /** Starts the run; ignored while one is running. Every signal of the run comes from the event loop. */
    void start(const QList<Job> &jobs, const RunSettings &settings);
    /** No further job starts; the ones in flight finish (deletions included), then finished(). */
    void stop();

    bool isRunning() const;
    /** Whether every job of the last run has finished: not while it runs, nor when a stop left some. */
    bool allJobsDone() const;
    /** The run's report so far. */
    const RunReport &report() const;

signals:
    /**
     * Job index is about to be dealt with (emitted in list order, once per job the run reaches; the job
     * may then wait for an earlier one it shares a file with, and a stop leaves a waiting job unfinished).
     */
    void jobStarted(int index);
    /** Job index has ended (its deletion included): once per job that was dealt with. */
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
    /** Deletes a converted source as the run asks; why that failed, or empty. */
    QString deletionProblem(const Job &job);
    void complete(int index, const JobResult &result);
    void finishIfDone();
    bool destinationExists(const QString &path) const;

    Platform &m_platform;
    QList<Job> m_jobs;
    RunSettings m_settings;
    RunReport m_report;
    WrittenDestinations m_written;
    QList<JobFiles> m_files; ///< per job, once it has been reached
    std::set<int> m_waiting; ///< reached, waiting for an earlier job that shares a file
    std::set<int> m_converting;
    int m_nextToReach = 0;
    qsizetype m_finishedCount = 0;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_dispatching = false;
    bool m_ran = false;
};

} // namespace batchconv::conversion
