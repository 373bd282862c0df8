#pragma once

#include "startup/leftout.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace batchconv {
class Platform;
}

namespace batchconv::startup {

/**
 * The most entries a list holds: far more than a selection in a file manager, few enough that the window
 * stays small and quick. A longer list keeps its first entries and leaves the rest out with one report line.
 */
inline constexpr qsizetype listEntryLimit = 100000;

/** A list file's entries, and what of it was left out. */
struct JobList
{
    QStringList entries;
    QList<LeftOut> leftOut; ///< in the list's order
};

/**
 * The entries of the list file at listPath, one per usable line in the list's order: every line that names
 * a regular file, as its folder part as written, then the name the file lookup reports. Every other line but
 * an empty one is left out with its reason (nothing there, a folder, a special or hidden file, a line longer
 * than any path); at most listEntryLimit lines in all, and one line more saying that the rest was not read.
 */
JobList loadJobList(const QString &listPath, const Platform &platform);

} // namespace batchconv::startup
