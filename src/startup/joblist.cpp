#include "startup/joblist.h"

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/textfile.h"

namespace batchconv::startup {

namespace {

/** A line too long to be shown whole in a report line: its start. */
QString shortened(const QString &line)
{
    constexpr qsizetype shown = 200;
    return line.size() <= shown ? line : line.left(shown) + QStringLiteral("…");
}

} // namespace

JobList loadJobList(const QString &listPath, const Platform &platform)
{
    JobList list;
    TextLineReader reader(listPath);
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        const bool truncated = reader.lastLineTruncated();
        if (line.isEmpty() && !truncated)
            continue; // an empty line names nothing, and is no entry
        if (list.entries.size() + list.leftOut.size() == listEntryLimit) {
            // Read no further: a hostile list of millions of lines costs neither time nor memory.
            list.leftOut.append({listPath, QStringLiteral("left out: its lines past the first %1 entries; a "
                                                          "list holds at most %1")
                                               .arg(listEntryLimit)});
            break;
        }
        // What a line names that no job can convert is left out with its reason, never dropped in silence.
        if (truncated) {
            list.leftOut.append({shortened(line), QStringLiteral("left out: longer than any path")});
            continue;
        }
        const auto attributes = platform.attributes(line);
        if (!attributes) {
            // A byte that is not UTF-8 is read as U+FFFD: the name the line meant cannot be opened through
            // it. (A missing name that holds U+FFFD itself is told the same.)
            list.leftOut.append({line, line.contains(QChar::ReplacementCharacter)
                                           ? QStringLiteral("left out: the name is not valid UTF-8")
                                           : QStringLiteral("left out: no such file")});
            continue;
        }
        if (attributes->isFolder) {
            list.leftOut.append({line, QStringLiteral("left out: a folder, not a picture")});
            continue;
        }
        const QString name = platform.findFirstFile(line);
        if (name.isEmpty()) {
            list.leftOut.append({line, QStringLiteral("left out: not a regular file, or a hidden one")});
            continue;
        }
        list.entries << paths::folderPart(line).toString() + name;
    }
    return list;
}

} // namespace batchconv::startup
