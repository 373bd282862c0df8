/*
 * Turns a source, a destination and an optional quality into the converter's arguments, one list
 * element each, so that spaces in a path need no quoting here.
 */
#include "conversion/commandline.h"

#include "naming/nameanalysis.h"
#include "platform/paths.h"

namespace batchconv::conversion {

QString converterPath(const QString &programFolder)
{
    return paths::joinToFolder(programFolder, converterFileName);
}

QStringList converterArguments(const ConverterCall &call)
{
    QStringList arguments{call.source};
    if (call.quality)
        arguments << QStringLiteral("/jpgq=") + QString::number(*call.quality);
    arguments << QStringLiteral("/convert=") + call.destination;
    return arguments;
}

ConverterCall listEntryCall(const QString &entry, const QString &extension, std::optional<int> quality)
{
    const naming::PathSplit split = naming::splitSourcePath(entry);
    // Only the source gets the prefix: "-a.bmp" is read as "./-a.bmp", while its destination,
    // built from the plain entry, follows "/convert=" and cannot start an argument.
    const QString source = entry.startsWith(u'-') ? QStringLiteral("./") + entry : entry;
    return {source, quality, naming::destinationPath(split.folder, split.baseName, extension)};
}

ConverterCall singleFileCall(const QString &folder, const QString &fileName, const QString &baseName,
                             const QString &extension, std::optional<int> quality)
{
    // The two are joined as they stand, so folder must bring its own closing separator.
    return {folder + fileName, quality, naming::destinationPath({}, baseName, extension)};
}

} // namespace batchconv::conversion
