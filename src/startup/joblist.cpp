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
        list.lastLine = reader.readLine();
        if (reader.lastLineTruncated())
            continue; // longer than any path: it names nothing
        const auto attributes = platform.attributes(list.lastLine);
        if (!attributes || attributes->isFolder)
            continue;
        list.text += paths::folderPart(list.lastLine);
        list.text += platform.findFirstFile(list.lastLine);
        list.text += QStringLiteral("\r\n");
        ++list.fileCount;
    }
    return list;
}

} // namespace batchconv::startup
