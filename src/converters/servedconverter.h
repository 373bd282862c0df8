#pragma once

#include "converters/converterrun.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

namespace batchconv::converters {

/** The bounds a converter that stays up is held to; past one, its job fails and the converter is ended. */
struct ServedLimits
{
    int jobTimeoutMs = 10 * 60 * 1000;               ///< the longest one picture may take
    qint64 memoryBytes = qint64(4096) * 1024 * 1024; ///< the most resident memory a converter may hold
};

/**
 * One converter process that stays up, started with the serve argument on its first job, and handed one job
 * after another. Every job ends in jobEnded() with the outcome a run of its own would have had. A converter
 * that crashes, takes longer than the limit or grows past the memory bound fails the job it was on and is
 * ended; it then takes no job any more (isUsable() is false) and a new one must take its place.
 *
 * Destroyed or closed, it closes the converter's input: a converter at work finishes its job, then ends.
 * It is never killed for that.
 */
class ServedConverter : public QObject
{
    Q_OBJECT

public:
    ServedConverter(const QString &program, const ServedLimits &limits, QObject *parent = nullptr);
    ~ServedConverter() override;

    /** Whether it may take a job now: not at work, not ended. */
    bool isIdle() const;
    /** Whether it may take jobs at all: it has not ended, failed or been closed. */
    bool isUsable() const;
    /** The converter's process id while it runs, else 0. */
    pid_t processId() const { return m_pid; }

    /**
     * Hands the converter a job, starting it first when it is not running; only when idle. care: what
     * the converter does to DEST before it says it is written.
     */
    void run(const QStringList &arguments, const QString &workingFolder, OutputCare care = OutputCare::Plain);
    /** Closes the converter's input: it ends after the job at hand, if any. */
    void close();

signals:
    /** The job handed over has ended, from the event loop. */
    void jobEnded(const batchconv::converters::RunOutcome &outcome);

private:
    bool startProcess();
    void readReplies();
    void processEnded();
    void watchMemory();
    void stopForGood(const QString &reason);
    void endJob(RunOutcome outcome);
    void forgetProcess();

    QString m_program;
    ServedLimits m_limits;
    pid_t m_pid = 0;
    int m_pidfd = -1;
    int m_socket = -1;
    QSocketNotifier *m_replyNotifier = nullptr;
    QSocketNotifier *m_endNotifier = nullptr;
    QTimer *m_jobTimer;
    QTimer *m_memoryTimer;
    QTimer *m_killTimer;
    QByteArray m_received;
    bool m_atWork = false;
    bool m_usable = true;
    QString m_stopReason; ///< why the converter was stopped in the middle of a job
};

/**
 * Whether the program at path is a converter that speaks the serving protocol: it carries the protocol's
 * marker. Decided from the file's bytes alone: nothing is run to find out.
 */
bool speaksServingProtocol(const QString &path);

} // namespace batchconv::converters
