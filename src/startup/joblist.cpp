/*
 * Reads the list file a line at a time and keeps the lines the platform reports as existing
 * non-folders.
 */
#include "startup/joblist.h"

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace batchconv::startup {

QStringList loadJobList(const QString &listPath, const Platform &platform)
{
    QStringList entries;
    TextLineReader reader(listPath);
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        if (reader.lastLineTruncated())
            continue; // longer than any path: it names nothing
        const auto attributes = platform.attributes(line);
        if (!attributes || attributes->isFolder)
            continue;
        // findFirstFile returns a bare name, so the line's own folder part goes back in front; a
        // relative line stays relative.
        entries << paths::folderPart(line).toString() + platform.findFirstFile(line);
    }
    return entries;
}

} // namespace batchconv::startup
