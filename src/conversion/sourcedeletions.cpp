/*
 * Removes converted sources in batches, with one batch at work at a time. watch() opens the
 * destination's disk before the converter writes, add() queues the finished job, and
 * startBatchWhenDue() decides whether a batch begins now or on the timer. startBatch() hands the
 * queue to the worker thread, which syncs the disks and then deletes; batchEnded() brings the
 * results back to the event loop and emits done() for each job. The queue, the timer and the disk
 * tables are touched on the event loop alone, while the worker writes to its Batch, so no lock is
 * needed.
 */
#include "conversion/sourcedeletions.h"

#include "platform/disksync.h"
#include "platform/platform.h"

#include <QFileInfo>

namespace batchconv::conversion {

namespace {

using Kind = JobResult::Kind;

// Works on the path's text. watch() stores a folder under this key and startBatch() looks it up
// again, so both must derive it the same way.
QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

} // namespace

// Filled on the event loop before the worker starts, then left to the worker until batchEnded()
// takes it back. devices and results run parallel to deletions, index by index.
struct SourceDeletions::Batch
{
    QList<Deletion> deletions;
    QHash<quint64, QString> failedDisks; ///< before the batch, then its own
    QList<std::pair<std::shared_ptr<disksync::DiskHandle>, QStringList>> syncs; ///< each disk and its files
    QList<quint64> devices;   ///< per deletion, the disk its destination is on
    QList<JobResult> results; ///< per deletion, once the batch has ended
};

// Both checks come before anything is removed, and the destination comes first: if the result is
// no longer as the converter left it, the source may be the last good copy and the job fails.
JobResult deleteConvertedSource(Platform &platform, DeleteMode mode, const Deletion &deletion)
{
    if (const QString gone = destinationChangedReason(deletion.written, deletion.destination);
        !gone.isEmpty())
        return {Kind::Failed, gone, {}};
    if (const QString changed = sourceChangedReason(deletion.start, deletion.source); !changed.isEmpty())
        return {Kind::Kept, changed, {}, false, JobResult::KeptBecause::SourceChanged};
    if (mode == DeleteMode::Trash) {
        // A failed trash leaves the source in place: never delete it for good instead.
        if (!platform.moveToTrash(deletion.source))
            return {Kind::Failed,
                    QStringLiteral("converted, but the source could not be moved to the trash"),
                    {}};
    } else if (!platform.removeFile(deletion.source)) {
        return {Kind::Failed, QStringLiteral("converted, but the source could not be deleted"), {}};
    }
    return {Kind::Converted, {}, {}, false};
}

SourceDeletions::SourceDeletions(Platform &platform, QObject *parent) : QObject(parent), m_platform(platform)
{
    m_thread.setMaxThreadCount(1);
    // A negative expiry keeps the idle thread alive between batches.
    m_thread.setExpiryTimeout(-1);
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &SourceDeletions::startBatchWhenDue);
}

SourceDeletions::~SourceDeletions()
{
    // The worker uses this object, its platform reference and a raw pointer to the batch, so it
    // must be finished before the members are destroyed.
    m_thread.waitForDone();
}

bool SourceDeletions::watch(const QString &destination)
{
    const QString folder = folderOf(destination);
    if (m_deviceOfFolder.contains(folder))
        return true;
    std::unique_ptr<disksync::DiskHandle> disk = disksync::DiskHandle::open(folder);
    if (!disk)
        return false;
    const quint64 device = disk->device();
    // Two folders on one disk map to the same device number and share one handle; a second handle
    // opened for that disk is dropped here.
    m_deviceOfFolder.insert(folder, device);
    // The disk's first handle stays: it has seen every write of the run's on that disk.
    if (!m_disks.contains(device))
        m_disks.insert(device, std::move(disk));
    return true;
}

void SourceDeletions::add(const Deletion &deletion)
{
    m_waiting.append(deletion);
    startBatchWhenDue();
}

void SourceDeletions::hurry()
{
    // The flag stays set until a batch begins. Set during a batch, it makes batchEnded() start the
    // next one at once; set with nothing waiting, it does so for the next add().
    m_hurry = true;
    startBatchWhenDue();
}

void SourceDeletions::reset(DeleteMode mode)
{
    // The worker reads m_mode while a batch runs, so it may change only between batches.
    if (busy())
        return;
    m_mode = mode;
    m_hurry = false;
    m_deviceOfFolder.clear();
    m_disks.clear();
    m_failedDisks.clear();
}

void SourceDeletions::startBatchWhenDue()
{
    if (m_batch || m_waiting.isEmpty())
        return;
    // Before the first batch the clock is invalid and the spacing counts as passed. Later, a batch
    // begun 4 ms ago leaves the timer 6 ms to run.
    const qint64 since = m_sinceBatchBegan.isValid() ? m_sinceBatchBegan.elapsed() : BatchSpacing;
    if (m_hurry || since >= BatchSpacing) {
        m_due.stop();
        startBatch();
    } else if (!m_due.isActive()) {
        m_due.start(int(BatchSpacing - since));
    }
}

void SourceDeletions::startBatch()
{
    m_hurry = false;
    m_sinceBatchBegan.start();
    m_batch = std::make_unique<Batch>();
    // Emptying the queue here lets add() collect for the next batch while this one works.
    m_batch->deletions = std::exchange(m_waiting, {});
    // The worker adds failures to this copy, so m_failedDisks is never written from two threads.
    m_batch->failedDisks = m_failedDisks;
    QHash<quint64, QStringList> filesOnDisk;
    for (const Deletion &deletion : std::as_const(m_batch->deletions)) {
        // The 0 only fills the slot to keep the indexes aligned; the worker ignores it for files
        // the converter synced.
        const quint64 device =
            deletion.syncedByConverter ? 0 : m_deviceOfFolder.value(folderOf(deletion.destination));
        m_batch->devices.append(device);
        // A disk that has already failed is not synced again; its deletions still get their failed
        // result in the worker.
        if (!deletion.syncedByConverter && !m_failedDisks.contains(device))
            filesOnDisk[device].append(deletion.destination);
    }
    for (auto files = filesOnDisk.cbegin(); files != filesOnDisk.cend(); ++files)
        m_batch->syncs.append({m_disks.value(files.key()), files.value()});

    Batch *batch = m_batch.get();
    m_thread.start([this, batch] {
        // All syncs finish before the first source goes, so a failure on a disk is known for each
        // deletion that depends on it.
        for (const auto &[disk, files] : std::as_const(batch->syncs)) {
            if (const QString problem = m_platform.syncToDisk(*disk, files); !problem.isEmpty())
                batch->failedDisks.insert(disk->device(), problem);
        }
        for (qsizetype i = 0; i < batch->deletions.size(); ++i) {
            const Deletion &deletion = batch->deletions.at(i);
            const auto failed = batch->failedDisks.constFind(batch->devices.at(i));
            if (!deletion.syncedByConverter && failed != batch->failedDisks.cend())
                batch->results.append(
                    {Kind::Failed,
                     QStringLiteral("converted, but it did not reach the disk, so the source "
                                    "stays: ") +
                         failed.value(),
                     {}});
            else
                batch->results.append(deleteConvertedSource(m_platform, m_mode, deletion));
        }
        // Dropped unseen when this has ended meanwhile: the destructor waits for this thread first.
        QMetaObject::invokeMethod(this, &SourceDeletions::batchEnded, Qt::QueuedConnection);
    });
}

void SourceDeletions::batchEnded()
{
    // Taking the batch out of m_batch first is what allows startBatchWhenDue() to begin another,
    // and m_failedDisks must be updated before that because the new batch copies it. The local
    // pointer keeps the results valid while slots of done() add further deletions.
    const std::unique_ptr<Batch> batch = std::move(m_batch);
    m_failedDisks = batch->failedDisks;
    // The next batch is at work while this one is answered.
    startBatchWhenDue();
    for (qsizetype i = 0; i < batch->deletions.size(); ++i)
        emit done(batch->deletions.at(i).job, batch->results.at(i));
}

} // namespace batchconv::conversion
