#include "startup/joblist.h"

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace batchconv::startup {

JobList loadJobList(const QString &listPath, const Platform &platform)
{
    JobList list;
    TextLineReader reader(listPath);
    list.opened = reader.isOpen();
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        if (reader.lastLineTruncated())
            continue; // longer than any path: it names nothing
        const auto attributes = platform.attributes(line);
        if (!attributes || attributes->isFolder)
            continue;
        list.entries << paths::folderPart(line).toString() + platform.findFirstFile(line);
    }
    return list;
}

} // namespace batchconv::startup
