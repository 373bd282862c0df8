#include "platform/trash.h"

#include "platform/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace batchconv::trash {

namespace {

constexpr char infoSuffix[] = ".trashinfo";

/** Longest name in files/: its info file's name must still fit in one path component. */
constexpr qsizetype maxTrashNameBytes = NAME_MAX - qsizetype(sizeof infoSuffix - 1);

/** More tries than any trash holds files of one name: only a bound on a loop that otherwise ends. */
constexpr int maxNameTries = 100000;

/** The file to be trashed: its folder held open, its name there, where that folder is and its device. */
struct Source
{
    OpenFolder folder;
    QByteArray name;
    QString folderPath; // canonical
    dev_t device = 0;

    QString path() const { return paths::joinToFolder(folderPath, QFile::decodeName(name)); }
};

/** O_PATH: a folder the user may enter but not list is still usable, and nothing is read through it. */
OpenFolder openFolder(const QString &path)
{
    return OpenFolder(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

/** The folder name below at, never through a symlink. */
OpenFolder openFolderAt(int at, const QByteArray &name)
{
    return OpenFolder(::openat(at, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

/** The folder name below at, made (mode 0700) when missing; never through a symlink. */
OpenFolder madeFolderAt(int at, const QByteArray &name)
{
    // mkdir never follows a symlink: one in the way is left as it is, and refused when opened.
    if (::mkdirat(at, name.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return openFolderAt(at, name);
}

std::optional<struct stat> statusOf(const OpenFolder &folder)
{
    struct stat st
    {
    };
    if (!folder.isOpen() || ::fstat(folder.fd(), &st) != 0)
        return std::nullopt;
    return st;
}

/** A folder the user owns and no one else may write to: nobody but the user can take a file out of it. */
bool isUsersOwn(const OpenFolder &folder)
{
    const std::optional<struct stat> st = statusOf(folder);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid() &&
           (st->st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<Source> openSource(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    Source source;
    source.folderPath = QFileInfo(info.absolutePath()).canonicalFilePath();
    source.folder = openFolder(source.folderPath);
    source.name = QFile::encodeName(name);
    struct stat st
    {
    };
    if (source.folderPath.isEmpty() || !source.folder.isOpen() ||
        ::fstatat(source.folder.fd(), source.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    source.device = st.st_dev;
    return source;
}

/** The name in files/ for the n-th try: the file's own, then NAME.2.EXT, NAME.3.EXT and so on, cut to fit. */
QByteArray trashName(const QByteArray &name, int n)
{
    const QByteArray number = n > 1 ? '.' + QByteArray::number(n) : QByteArray();
    qsizetype dot = name.lastIndexOf('.');
    // A name without an extension, or with one too long to keep, is numbered at its end.
    if (dot <= 0 || name.size() - dot + number.size() >= maxTrashNameBytes)
        dot = name.size();
    QByteArray stem = name.first(dot);
    const qsizetype room = maxTrashNameBytes - number.size() - (name.size() - dot);
    if (stem.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (uchar(stem[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        stem.truncate(cut);
    }
    return stem + number + name.sliced(dot);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

/** Renames without replacing what is there; where the file system cannot promise that, after a look. */
bool renameNoReplace(int fromFolder, const QByteArray &from, int toFolder, const QByteArray &to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st
    {
    };
    if (::fstatat(toFolder, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0;
}

/** Moves source into trash, recording recordedPath as where it came from. */
bool moveInto(const OpenFolder &trash, const Source &source, const QByteArray &recordedPath)
{
    const OpenFolder files = madeFolderAt(trash.fd(), "files");
    const OpenFolder info = madeFolderAt(trash.fd(), "info");
    if (!files.isOpen() || !info.isOpen())
        return false;
    const QByteArray record =
        "[Trash Info]\nPath=" + recordedPath.toPercentEncoding("/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() + '\n';

    for (int n = 1; n <= maxNameTries; ++n) {
        // The info file comes first and is made exclusively: it claims the name, and a file in files/
        // is never without the record of where it came from.
        const QByteArray name = trashName(source.name, n);
        const QByteArray infoName = name + infoSuffix;
        const int fd = ::openat(info.fd(), infoName.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;
        const bool written = writeAll(fd, record);
        const bool recorded = ::close(fd) == 0 && written;
        if (recorded && renameNoReplace(source.folder.fd(), source.name, files.fd(), name))
            return true;
        // A file left in files/ without its record takes the name: the next one is tried.
        const bool nameTaken = recorded && errno == EEXIST;
        ::unlinkat(info.fd(), infoName.constData(), 0);
        if (!nameTaken)
            return false;
    }
    return false;
}

/** The folder above path, an absolute clean path; the root is its own. */
QString parentOf(const QString &path)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut <= 0 ? QStringLiteral("/") : path.first(cut);
}

QString homeTrashPath()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir::isAbsolutePath(dataHome))
        return {};
    return QDir::cleanPath(paths::joinToFolder(dataHome, QStringLiteral("Trash")));
}

/** The user's home trash, made (mode 0700) when missing. */
std::optional<TrashFolder> homeTrash()
{
    const QString path = homeTrashPath();
    if (path.isEmpty() || !QDir().mkpath(parentOf(path)))
        return std::nullopt;
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    OpenFolder folder = openFolder(path);
    if (!folder.isOpen())
        return std::nullopt;
    return TrashFolder{std::move(folder), path};
}

/** The device of path, or where it is missing, of the nearest folder above it: where it would be made. */
std::optional<dev_t> deviceFor(QString path)
{
    struct stat st
    {
    };
    while (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (path == u"/")
            return std::nullopt;
        path = parentOf(path);
    }
    return st.st_dev;
}

bool moveToVolumeTrash(const Source &source, const QString &top)
{
    // The record holds the path below top, so the volume's trash still names it wherever it is mounted.
    QString below;
    if (top == u"/")
        below = source.folderPath.mid(1);
    else if (source.folderPath.startsWith(top + u'/'))
        below = source.folderPath.mid(top.size() + 1);
    else if (source.folderPath != top)
        return false;
    const std::optional<TrashFolder> trash = volumeTrash(top);
    if (!trash)
        return false;
    return moveInto(trash->folder, source,
                    below.isEmpty() ? source.name : QFile::encodeName(below) + '/' + source.name);
}

} // namespace

OpenFolder &OpenFolder::operator=(OpenFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString volumeTop(const QString &folder)
{
    struct stat st
    {
    };
    if (!QDir::isAbsolutePath(folder) || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    QString top = QDir::cleanPath(folder);
    while (top != u"/") {
        const QString parent = parentOf(top);
        struct stat up
        {
        };
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != st.st_dev)
            break;
        top = parent;
    }
    return top;
}

std::optional<TrashFolder> volumeTrash(const QString &top)
{
    const OpenFolder topFolder = openFolder(top);
    if (!topFolder.isOpen())
        return std::nullopt;
    const QByteArray uid = QByteArray::number(::geteuid());

    // An administrator's shared .Trash holds one folder per user. Only its sticky bit keeps each user's
    // folder from being renamed or removed by the others, so without it (or through a symlink) it is
    // passed over.
    const OpenFolder shared = openFolderAt(topFolder.fd(), ".Trash");
    const std::optional<struct stat> sharedStatus = statusOf(shared);
    if (sharedStatus && (sharedStatus->st_mode & S_ISVTX)) {
        OpenFolder own = madeFolderAt(shared.fd(), uid);
        if (isUsersOwn(own))
            return TrashFolder{std::move(own), paths::joinToFolder(top, QStringLiteral(".Trash/") +
                                                                            QString::fromLatin1(uid))};
    }
    // On a volume anyone may write to, anyone may have made this name first: as a symlink to a folder of
    // theirs, or as a folder they own. Either would hand them the user's files, so only the user's own
    // folder is taken.
    const QByteArray name = ".Trash-" + uid;
    OpenFolder own = madeFolderAt(topFolder.fd(), name);
    if (!isUsersOwn(own))
        return std::nullopt;
    return TrashFolder{std::move(own), paths::joinToFolder(top, QFile::decodeName(name))};
}

bool moveToVolumeTrash(const QString &path, const QString &top)
{
    const std::optional<Source> source = openSource(path);
    return source && moveToVolumeTrash(*source, top);
}

bool moveToTrash(const QString &path)
{
    const std::optional<Source> source = openSource(path);
    if (!source)
        return false;
    // A trash takes a file only by renaming, never by copying: a file on the home trash's volume goes
    // there or nowhere, any other into its own volume's trash or nowhere.
    const QString homePath = homeTrashPath();
    if (!homePath.isEmpty() && deviceFor(homePath) == source->device) {
        const std::optional<TrashFolder> home = homeTrash();
        return home && moveInto(home->folder, *source, QFile::encodeName(source->path()));
    }
    return moveToVolumeTrash(*source, volumeTop(source->folderPath));
}

} // namespace batchconv::trash
