#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace batchconv::disksync {

/**
 * A disk held through a folder on it, opened before the jobs that write there start: a sync through it
 * reports every write error on that disk since it was opened, whoever else synced the disk meanwhile.
 */
class DiskHandle
{
public:
    /** The disk that holds folder; nothing when the folder cannot be opened. */
    static std::unique_ptr<DiskHandle> open(const QString &folder);
    ~DiskHandle();
    DiskHandle(const DiskHandle &) = delete;
    DiskHandle &operator=(const DiskHandle &) = delete;

    quint64 device() const { return m_device; }
    /**
     * Whether one sync of the whole file system brings every file on it to the disk and reports what failed
     * (the local disk file systems that do so); on any other, each file and its folder are synced.
     */
    bool syncsWhole() const { return m_syncsWhole; }
    int descriptor() const { return m_descriptor; }

private:
    DiskHandle(int descriptor, quint64 device, bool syncsWhole);

    int m_descriptor;
    quint64 m_device;
    bool m_syncsWhole;
};

/**
 * Brings files written on the disk to it, their data and their names in their folders; why that failed, or
 * empty. Blocks until the disk has them: call it off the event loop's thread.
 */
QString syncToDisk(const DiskHandle &disk, const QStringList &files);

/**
 * Brings each file's data to the disk, then each of their folders once: what syncToDisk() does where one sync
 * of the whole file system will not do. Why it failed, the file or folder named; or empty.
 */
QString syncEachFile(const QStringList &files);

} // namespace batchconv::disksync
