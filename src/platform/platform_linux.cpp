#include "platform/platform_linux.h"

#include "platform/desktopnotification.h"
#include "platform/disksync.h"
#include "platform/paths.h"
#include "platform/trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace batchconv {

namespace {

bool isHiddenName(QStringView name)
{
    return name.startsWith(u'.');
}

/** A path the system can be asked about: a NUL would cut it short and name another file. */
bool isAskable(const QString &path)
{
    return !path.isEmpty() && !path.contains(QChar(0));
}

bool isRegularFile(const QByteArray &nativePath)
{
    struct stat st
    {
    };
    return ::stat(nativePath.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

/** Holds an open directory stream and closes it on every path out. */
struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

} // namespace

LinuxPlatform::LinuxPlatform(QStringList arguments, ProgramEnvironment environment)
    : m_environment(std::move(environment)), m_commandLine(arguments.join(u' '))
{
}

LinuxPlatform::~LinuxPlatform() = default;

const ProgramEnvironment &LinuxPlatform::environment() const
{
    return m_environment;
}

QString LinuxPlatform::commandLineText() const
{
    return m_commandLine;
}

std::optional<FileAttributes> LinuxPlatform::attributes(const QString &path) const
{
    if (!isAskable(path))
        return std::nullopt;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileAttributes{S_ISDIR(st.st_mode)};
}

QString LinuxPlatform::findFirstFile(const QString &pattern) const
{
    const QStringView name = paths::namePart(pattern);
    if (name.isEmpty() || !isAskable(pattern))
        return {};
    if (isHiddenName(name))
        return {};
    // A plain name costs one status query, whatever the size of its folder. A name that holds "*" or
    // "?" and exists as it is names that file: Linux allows such names, and a wildcard match could
    // put another file in its place.
    if (isRegularFile(QFile::encodeName(pattern)))
        return name.toString();
    if (!paths::hasWildcard(name))
        return {};

    const QString folder = paths::folderPart(pattern).toString();
    const QByteArray nativeFolder = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(nativeFolder.constData()));
    if (!dir)
        return {};
    QString best;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString candidate = QFile::decodeName(entry->d_name);
        if (isHiddenName(candidate) || !paths::wildcardMatch(name, candidate))
            continue;
        if (!best.isEmpty() && candidate >= best)
            continue;
        if (isRegularFile(QFile::encodeName(folder + candidate)))
            best = candidate;
    }
    return best;
}

QString LinuxPlatform::longPathName(const QString &path) const
{
    if (!attributes(path))
        return {};
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A folder named with its trailing separator keeps it, as the argument had it.
    if (path.endsWith(paths::nativeSeparator) && !absolute.endsWith(paths::nativeSeparator))
        absolute += paths::nativeSeparator;
    // Past the system's limit the current folder has no path, and the form found is no absolute one.
    if (!QDir::isAbsolutePath(absolute) || QFile::encodeName(absolute).size() > maxLongPathBytes)
        return {};
    return absolute;
}

QString LinuxPlatform::programFolder() const
{
    return QCoreApplication::applicationDirPath();
}

QString LinuxPlatform::programName() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool LinuxPlatform::takeInstanceLock()
{
    if (!m_lockChecked) {
        m_lockChecked = true;
        QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (folder.isEmpty())
            folder = QDir::tempPath();
        m_instanceLock =
            std::make_unique<QLockFile>(paths::joinToFolder(folder, QStringLiteral("batchconv.lock")));
        m_instanceLock->setStaleLockTime(0);
        m_otherCopy = !m_instanceLock->tryLock(0) && m_instanceLock->error() == QLockFile::LockFailedError;
        if (m_otherCopy)
            m_instanceLock.reset();
    }
    return !m_otherCopy;
}

void LinuxPlatform::beep()
{
    if (m_beep)
        m_beep();
}

bool LinuxPlatform::moveToTrash(const QString &path)
{
    return trash::moveToTrash(path);
}

void LinuxPlatform::notify(const QString &summary, const QString &body)
{
    // Whether a service took it changes nothing: the run is done either way.
    postDesktopNotification(summary, body, m_environment);
}

bool LinuxPlatform::removeFile(const QString &path)
{
    return QFile::remove(path);
}

QString LinuxPlatform::syncToDisk(const disksync::DiskHandle &disk, const QStringList &files)
{
    return disksync::syncToDisk(disk, files);
}

void LinuxPlatform::endProgram(int status)
{
    if (m_instanceLock)
        m_instanceLock->unlock();
    std::fflush(nullptr);
    // _exit skips every destructor, so a converter started by the run is not killed on the way out.
    ::_exit(status);
}

} // namespace batchconv
