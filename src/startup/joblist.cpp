#include "startup/joblist.h"

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace batchconv::startup {

JobList loadJobList(const QString &listPath, const Platform &platform)
{
    JobList list;
    QStringList &entries = list.entries;
    TextLineReader reader(listPath);
    while (!reader.atEnd()) {
        if (entries.size() == listEntryLimit) {
            // Read no further: a hostile list of millions of lines costs neither time nor memory.
            list.leftOut.append({listPath, QStringLiteral("left out: its lines past the first %1 entries; a "
                                                          "list holds at most %1")
                                               .arg(listEntryLimit)});
            break;
        }
        const QString line = reader.readLine();
        if (reader.lastLineTruncated())
            continue; // longer than any path: it names nothing
        const auto attributes = platform.attributes(line);
        if (!attributes || attributes->isFolder)
            continue;
        entries << paths::folderPart(line).toString() + platform.findFirstFile(line);
    }
    return list;
}

} // namespace batchconv::startup
