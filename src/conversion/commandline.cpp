#include "conversion/commandline.h"

#include "naming/nameanalysis.h"
#include "platform/paths.h"

#include <algorithm>

namespace batchconv::conversion {

namespace {

constexpr int lowestQuality = 1;
constexpr int highestQuality = 100;

QString withExtension(const QString &stem, const QString &extension)
{
    return stem + u'.' + extension;
}

} // namespace

QString converterPath(const QString &programFolder)
{
    return paths::joinToFolder(programFolder, converterFileName);
}

QString commandLineText(const QString &converterPath, const ConverterCall &call)
{
    QString text = converterPath + u' ' + call.source;
    if (call.quality)
        text += QStringLiteral(" /jpgq=") + QString::number(*call.quality);
    text += QStringLiteral(" /convert=") + call.destination;
    return text;
}

QStringList converterArguments(const ConverterCall &call)
{
    QStringList arguments{call.source};
    if (call.quality)
        arguments << QStringLiteral("/jpgq=") + QString::number(*call.quality);
    arguments << QStringLiteral("/convert=") + call.destination;
    return arguments;
}

QString entryStem(QStringView entry)
{
    const naming::PathSplit split = naming::splitSourcePath(entry);
    return split.folder + split.baseName;
}

ConverterCall listEntryCall(const QString &entry, const QString &extension, std::optional<int> quality)
{
    return {entry, quality, withExtension(entryStem(entry), extension)};
}

ConverterCall singleFileCall(const QString &folder, const QString &fileName, const QString &baseName,
                             const QString &extension, std::optional<int> quality)
{
    return {folder + fileName, quality, withExtension(baseName, extension)};
}

QString singleFileDestinationPath(const QString &folder, const QString &baseName, const QString &extension)
{
    return folder + withExtension(baseName, extension);
}

int qualityToSend(QStringView qualityText, int sliderPosition)
{
    const QStringView typed = qualityText.trimmed();
    const bool digitsOnly =
        !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
    if (digitsOnly) {
        bool ok = false;
        const int quality = typed.toInt(&ok);
        if (ok && quality >= lowestQuality && quality <= highestQuality)
            return quality;
    }
    return std::clamp(sliderPosition + 1, lowestQuality, highestQuality);
}

} // namespace batchconv::conversion
