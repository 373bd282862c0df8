/*
 * Builds the destination's path and its warning by plain concatenation, so the folder must bring
 * its own trailing separator and the extension no dot.
 */
#include "watcher/destination.h"

namespace batchconv::watcher {

QString destinationPattern(const QString &folder, const QString &baseName, const QString &extension)
{
    return folder + baseName + u'.' + extension;
}

QString destinationWarning(const QString &baseName, const QString &extension)
{
    return QStringLiteral("Warning, Destination file already exist ") + baseName + u'.' + extension;
}

} // namespace batchconv::watcher
