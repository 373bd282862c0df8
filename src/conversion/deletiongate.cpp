/*
 * Compares stat() snapshots to tell whether a converted source may be deleted. recordJobStart()
 * has to run before the converter, because writtenByThisJob() and sourceChangedReason() measure
 * the present files against its record. destinationChangedReason() instead needs a state taken
 * after the result was written.
 */
#include "conversion/deletiongate.h"

#include <QFile>

#include <sys/stat.h>

namespace batchconv::conversion {

namespace {

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::optional<FileState> fileStateOf(const QString &path)
{
    struct stat status = {};
    // A stat() that fails for whatever reason counts as no file.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileState{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size), status.st_mtim,
                     status.st_ctim};
}

JobStart recordJobStart(const QString &source, const QString &destination)
{
    return {fileStateOf(source), fileStateOf(destination)};
}

bool writtenByThisJob(const JobStart &start, const QString &destination)
{
    const std::optional<FileState> now = fileStateOf(destination);
    if (!now)
        return false;
    const std::optional<FileState> &before = start.destination;
    // Rewriting a file in place keeps its device and inode, so only the change time shows it;
    // unlike the modification time, a program cannot simply set it back.
    return !before || now->device != before->device || now->inode != before->inode ||
           !sameTime(now->changed, before->changed);
}

QString destinationChangedReason(const std::optional<FileState> &written, const QString &destination)
{
    const std::optional<FileState> now = fileStateOf(destination);
    // A state missing on either side counts as a change, so doubt keeps the source. The change
    // time is left out, since a new mode or link count moves it without touching the contents.
    if (!written || !now || now->device != written->device || now->inode != written->inode ||
        now->size != written->size || !sameTime(now->modified, written->modified))
        return QStringLiteral(
            "converted, but the destination was removed or changed before the source could go");
    return {};
}

QString sourceChangedReason(const JobStart &start, const QString &source)
{
    const std::optional<FileState> now = fileStateOf(source);
    const std::optional<FileState> &before = start.source;
    if (!before || !now)
        return QStringLiteral("kept: the source is gone or was replaced during its conversion");
    // Identity comes before size and time, so that a replaced file is reported as replaced even
    // when those differ too.
    if (now->device != before->device || now->inode != before->inode)
        return QStringLiteral("kept: the source was replaced during its conversion");
    if (now->size != before->size || !sameTime(now->modified, before->modified))
        return QStringLiteral("kept: the source changed during its conversion");
    return {};
}

} // namespace batchconv::conversion
