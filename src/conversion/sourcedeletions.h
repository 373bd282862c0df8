#pragma once

#include "conversion/deletiongate.h"
#include "conversion/job.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace batchconv {
class Platform;
namespace disksync {
class DiskHandle;
}
} // namespace batchconv

namespace batchconv::conversion {

/** A converted job whose source is to go: what the gate knows of its files. */
struct Deletion
{
    int job = -1;
    QString source;
    QString destination;
    JobStart start;                   ///< the job's files as they were when its converter started
    std::optional<FileState> written; ///< the destination as the converter left it
    bool syncedByConverter = false;   ///< the converter brought the destination to the disk itself
};

/**
 * Deletes (or trashes) converted sources on a thread of its own, many at once, so that the conversions go on
 * meanwhile: a batch is every deletion that came while the batch before it was at work, or since it began,
 * when that was less than BatchSpacing ago, unless told to hurry: then the next batch begins as soon as it
 * may. Without the spacing, a run of 200 small pictures, which ends a job every half millisecond, made
 * batches of one to five and synced the disk 130 times, and Delete After took it 1.6 times as long; with it,
 * ten batches of about twenty, and 1.25 times. For a batch, the
 * destinations go to the disk first, with one sync of each disk they are on where the file system allows it
 * (instead of two syncs a picture in its converter); then each job's files are checked once more, since they
 * may have changed while they waited, and only then does its source go. Once a sync of a disk has failed, no
 * destination on that disk counts as synced for the rest of the run.
 */
class SourceDeletions : public QObject
{
    Q_OBJECT

public:
    static constexpr int BatchSpacing = 10; // ms
    SourceDeletions(Platform &platform, QObject *parent = nullptr);
    /** Waits for a batch under way: what it deletes is decided by then. */
    ~SourceDeletions() override;

    /**
     * Before a job's converter starts: holds the disk of the destination's folder from then on, so that a
     * failed write of the job's is reported. False when the folder cannot be opened: the converter must sync.
     */
    bool watch(const QString &destination);
    /** Deletes the job's source as mode says, in the next batch. */
    void add(const Deletion &deletion);
    /** The deletions that wait go as soon as the batch under way (if any) has ended: nothing else will come
     * soon, or something waits for them. */
    void hurry();
    /** Whether a deletion waits or is under way. */
    bool busy() const { return !m_waiting.isEmpty() || m_batch; }
    /** Starts a run that deletes as mode says; forgets the disks of the run before. Only when not busy. */
    void reset(DeleteMode mode);

signals:
    /** The job has ended: its source deleted as asked, or kept, and why. */
    void done(int job, const batchconv::conversion::JobResult &result);

private:
    struct Batch;

    /** Starts the next batch when none is under way and its time has come; else it starts when it has. */
    void startBatchWhenDue();
    void startBatch();
    void batchEnded();

    Platform &m_platform;
    DeleteMode m_mode = DeleteMode::Keep;
    QHash<QString, quint64> m_deviceOfFolder;
    QHash<quint64, std::shared_ptr<disksync::DiskHandle>> m_disks;
    QHash<quint64, QString> m_failedDisks; ///< each disk a sync failed on, and why
    QList<Deletion> m_waiting;
    std::unique_ptr<Batch> m_batch; ///< the batch under way: written by its thread until it ends
    QElapsedTimer m_sinceBatchBegan;
    QTimer m_due; ///< when the spacing has passed, for deletions that wait
    bool m_hurry = false;
    QThreadPool m_thread; ///< one thread, kept for the run: a new one a batch costs more than a sync
};

/**
 * How a converted job ends once its destination is on the disk: the destination must still be the file the
 * converter left and the source the file it read; then the source goes as mode says (a failed trash never
 * becomes a deletion for good). Plain, so that it may run on any thread.
 */
JobResult deleteConvertedSource(Platform &platform, DeleteMode mode, const Deletion &deletion);

} // namespace batchconv::conversion
