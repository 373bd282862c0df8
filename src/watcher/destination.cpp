#include "watcher/destination.h"

namespace batchconv::watcher {

QString destinationPattern(const QString &folder, const QString &baseName, const QString &extension)
{
    // The path reaches the file system as a C string: a NUL would cut it short and name another file.
    if (baseName.contains(QChar(0)))
        return {};
    return folder + baseName + u'.' + extension;
}

QString destinationWarning(const QString &baseName, const QString &extension)
{
    return QStringLiteral("Warning, Destination file already exist ") + baseName + u'.' + extension;
}

} // namespace batchconv::watcher
