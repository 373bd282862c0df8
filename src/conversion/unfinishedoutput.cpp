/*
 * Sweeps a destination's folder for temporary files that name, type, owner and modification time
 * tie to one job, and counts those it unlinks.
 */
#include "conversion/unfinishedoutput.h"

#include "common/temporaryname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace batchconv::conversion {

int removeUnfinishedOutput(const QString &destination, const timespec &jobStarted)
{
    const QFileInfo info(destination);
    // Cut in bytes of the encoded name, not in characters, which is why the names in the folder
    // are encoded too before they are compared.
    const QByteArray stem =
        QFile::encodeName(info.fileName()).left(qsizetype(iview::serving::TemporaryStemLength));
    const QByteArray prefix = '.' + stem + '.';
    const QDir folder = info.absoluteDir();
    int removed = 0;
    for (const QString &name : folder.entryList({}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QByteArray encoded = QFile::encodeName(name);
        if (!encoded.startsWith(prefix) ||
            encoded.size() != prefix.size() + qsizetype(iview::serving::TemporaryUniqueLength))
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        struct stat status = {};
        // lstat() does not follow a symbolic link, so a link is skipped rather than judged by its
        // target.
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::getuid())
            continue;
        // Nanoseconds count only within the same second: for a start at 100 s 500 ns, a file of
        // 100 s 499 ns stays and one of 100 s 500 ns goes.
        const bool sinceStart =
            status.st_mtim.tv_sec > jobStarted.tv_sec ||
            (status.st_mtim.tv_sec == jobStarted.tv_sec && status.st_mtim.tv_nsec >= jobStarted.tv_nsec);
        if (sinceStart && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace batchconv::conversion
