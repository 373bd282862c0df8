#include "conversion/jobfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace batchconv::conversion {

namespace {

// As many links as the system itself follows before it gives up.
constexpr int maxLinkHops = 40;

/** The path with its folder made canonical and a link at its end followed, whether or not it exists. */
QString resolvedPath(const QString &path)
{
    QString current = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        current = QDir::cleanPath(info.symLinkTarget());
    }
    const QFileInfo info(current);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? current : QDir(folder).filePath(info.fileName());
}

} // namespace

FileIdentity::FileIdentity(const QString &path) : m_resolvedPath(resolvedPath(path))
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        m_deviceAndInode = std::pair<quint64, quint64>(status.st_dev, status.st_ino);
}

bool FileIdentity::sameFileAs(const FileIdentity &other) const
{
    return m_resolvedPath == other.m_resolvedPath ||
           (m_deviceAndInode && m_deviceAndInode == other.m_deviceAndInode);
}

JobFiles::JobFiles(const QString &source, const QString &destination)
{
    if (source.isEmpty())
        return;
    m_files << FileIdentity(source) << FileIdentity(destination);
}

bool JobFiles::sharesWith(const JobFiles &other) const
{
    for (const FileIdentity &mine : m_files) {
        for (const FileIdentity &theirs : other.m_files) {
            if (mine.sameFileAs(theirs))
                return true;
        }
    }
    return false;
}

} // namespace batchconv::conversion
