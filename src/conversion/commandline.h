#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace batchconv::conversion {

/** The converter's file name; it stands beside the program. */
inline const QString converterFileName = QStringLiteral("i_view32.exe");

/** The converter's full path: the program's folder joined with the converter's file name. */
QString converterPath(const QString &programFolder);

/** What one converter run is told. */
struct ConverterCall
{
    QString source;
    std::optional<int> quality; ///< the JPEG quality, sent for the first format only
    QString destination;        ///< as the converter is told it (a bare name in single-file mode)

    bool operator==(const ConverterCall &) const = default;
};

/** The command line as text: converter, source, " /jpgq=N", " /convert=DEST", nothing quoted. */
QString commandLineText(const QString &converterPath, const ConverterCall &call);

/** The converter's argument vector: source, "/jpgq=N" when a quality is sent, "/convert=DEST". */
QStringList converterArguments(const ConverterCall &call);

/**
 * A list entry without the extension of its file name. Only a dot in the file name counts: an entry
 * whose file name has none is its own stem.
 */
QString entryStem(QStringView entry);

/** The call for one list entry; its destination is the stem with the new extension. */
ConverterCall listEntryCall(const QString &entry, const QString &extension, std::optional<int> quality);

/** The call for the single source: folder + fileName, converted to the bare name baseName.extension. */
ConverterCall singleFileCall(const QString &folder, const QString &fileName, const QString &baseName,
                             const QString &extension, std::optional<int> quality);

/** Where the single source's destination lands: its folder, baseName, ".", extension. */
QString singleFileDestinationPath(const QString &folder, const QString &baseName, const QString &extension);

/** Whether the format at this position of the format list is sent a JPEG quality: only the first. */
constexpr bool sendsQuality(int formatIndex)
{
    return formatIndex == 0;
}

/**
 * The JPEG quality to send: the quality list's text when it is a whole number from 1 to 100,
 * otherwise the slider's quality (its position 0 to 99 plus 1).
 */
int qualityToSend(QStringView qualityText, int sliderPosition);

} // namespace batchconv::conversion
