/*
 * Takes a path apart at its last separator and last dot, and builds a destination path from such
 * pieces.
 */
#include "naming/nameanalysis.h"

#include "platform/paths.h"

namespace batchconv::naming {

PathSplit splitSourcePath(QStringView path)
{
    const QStringView fileName = paths::namePart(path);
    // Searched in the file name only: "/a.b/c" keeps the base name "c", and "x.tar.gz" gives
    // "x.tar".
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QStringView baseName = dot < 0 ? fileName : fileName.first(dot);
    return {baseName.toString(), fileName.toString(), paths::folderPart(path).toString()};
}

QString destinationPath(QStringView folder, QStringView baseName, QStringView extension)
{
    QString path;
    path.reserve(folder.size() + baseName.size() + 1 + extension.size());
    return path.append(folder).append(baseName).append(u'.').append(extension);
}

} // namespace batchconv::naming
