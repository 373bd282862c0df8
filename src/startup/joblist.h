#pragma once

#include <QString>

namespace batchconv {
class Platform;
}

namespace batchconv::startup {

/** The job list loaded from a list file: the text for the file list and what it counted. */
struct JobList
{
    QString text;      ///< one entry per usable line, each followed by CR LF
    int fileCount = 0; ///< the number of lines taken into text
    QString lastLine;  ///< the line read last (empty when none was read)
    bool opened = false;
};

/**
 * Reads the list file at listPath and keeps every line that names something that exists and is not
 * a folder: its folder part as written, then the name the file lookup reports, then CR LF. The text
 * is built once, so a list of any length costs one widget update.
 */
JobList loadJobList(const QString &listPath, const Platform &platform);

} // namespace batchconv::startup
