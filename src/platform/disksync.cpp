#include "platform/disksync.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace batchconv::disksync {

namespace {

/**
 * File systems on a local disk whose whole-system sync writes every file's data and names and, since
 * Linux 5.8, reports a failed write to a descriptor opened before it. Network and user-space file systems may
 * sync less or report nothing: their files are synced one by one.
 */
bool syncsWholeSoundly(const struct statfs &system)
{
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/** fsync or fdatasync of what path names, opened as flags say; the error, or 0. */
int syncPath(const QString &path, int flags, int (*sync)(int))
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int error = sync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return error;
}

} // namespace

std::unique_ptr<DiskHandle> DiskHandle::open(const QString &folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status = {};
    struct statfs system = {};
    if (::fstat(descriptor, &status) != 0 || ::fstatfs(descriptor, &system) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<DiskHandle>(
        new DiskHandle(descriptor, quint64(status.st_dev), syncsWholeSoundly(system)));
}

DiskHandle::DiskHandle(int descriptor, quint64 device, bool syncsWhole)
    : m_descriptor(descriptor), m_device(device), m_syncsWhole(syncsWhole)
{
}

DiskHandle::~DiskHandle()
{
    ::close(m_descriptor);
}

QString syncToDisk(const DiskHandle &disk, const QStringList &files)
{
    if (disk.syncsWhole())
        return ::syncfs(disk.descriptor()) == 0 ? QString() : errorText(errno);
    return syncEachFile(files);
}

QString syncEachFile(const QStringList &files)
{
    QSet<QString> folders;
    for (const QString &file : files) {
        if (const int error = syncPath(file, O_RDONLY, ::fdatasync))
            return file + QStringLiteral(": ") + errorText(error);
        folders.insert(QFileInfo(file).path());
    }
    for (const QString &folder : folders) {
        // Some file systems cannot sync a folder at all; their files' names are then as safe as they get.
        if (const int error = syncPath(folder, O_RDONLY | O_DIRECTORY, ::fsync); error && error != EINVAL)
            return folder + QStringLiteral(": ") + errorText(error);
    }
    return {};
}

} // namespace batchconv::disksync
