#pragma once

#include <QString>
#include <QStringList>

namespace batchconv {
class Platform;
}

namespace batchconv::startup {

/** The job list loaded from a list file. */
struct JobList
{
    QStringList entries; ///< one per usable line, in the list's order
    bool opened = false;
};

/**
 * Reads the list file at listPath and keeps every line that names something that exists and is not
 * a folder: its folder part as written, then the name the file lookup reports.
 */
JobList loadJobList(const QString &listPath, const Platform &platform);

} // namespace batchconv::startup
