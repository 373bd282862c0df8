#include "conversion/sourcelock.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batchconv::conversion {

namespace {

/** A folder of the user's own at path, made when missing; false when what is there is anything else. */
bool ownFolder(const QByteArray &path)
{
    ::mkdir(path.constData(), 0700);
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/**
 * Where the claims live: in the user's runtime folder, or a folder of the user's own in the temporary one;
 * empty when neither can be had, and then no claim holds anything.
 */
QByteArray lockFolder(const QByteArray &runtimeFolder)
{
    QByteArray base = runtimeFolder;
    if (base.isEmpty()) {
        base = QFile::encodeName(QDir::tempPath()) + "/batchconv-" + QByteArray::number(::getuid());
        if (!ownFolder(base))
            return QByteArray();
    }
    const QByteArray claims = base + "/batchconv-sources";
    return ownFolder(claims) ? claims : QByteArray();
}

} // namespace

std::unique_ptr<SourceLock> SourceLock::take(const QString &source, const QByteArray &runtimeFolder)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(source).constData(), &status) != 0)
        return std::unique_ptr<SourceLock>(new SourceLock(-1, {}));
    const QByteArray folder = lockFolder(runtimeFolder);
    if (folder.isEmpty())
        return std::unique_ptr<SourceLock>(new SourceLock(-1, {}));
    const QByteArray path = folder + '/' + QByteArray::number(quint64(status.st_dev)) + '-' +
                            QByteArray::number(quint64(status.st_ino));
    // The holder removes the file as it lets go: a lock taken on a file that is gone by then is no claim,
    // so it is taken again on the file now there.
    for (;;) {
        const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return std::unique_ptr<SourceLock>(new SourceLock(-1, {}));
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            return nullptr;
        }
        struct stat held = {};
        struct stat named = {};
        if (::fstat(descriptor, &held) == 0 && ::stat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return std::unique_ptr<SourceLock>(new SourceLock(descriptor, path));
        ::close(descriptor);
    }
}

SourceLock::~SourceLock()
{
    if (m_descriptor < 0)
        return;
    ::unlink(m_path.constData());
    ::close(m_descriptor);
}

} // namespace batchconv::conversion
