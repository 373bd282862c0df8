#pragma once

#include <QString>
#include <QStringList>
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
    std::optional<int> quality; ///< the quality, sent for the formats that take one
    QString destination;        ///< as the converter is told it (a bare name in single-file mode)
};

/** The converter's argument vector: source, "/jpgq=N" when a quality is sent, "/convert=DEST". */
QStringList converterArguments(const ConverterCall &call);

/**
 * The call for one list entry: its destination is the entry with the new extension in place of its file
 * name's. Only a dot in the file name counts: an entry whose file name has none keeps its whole text. An
 * entry that starts with "-" is handed over as "./" + entry, so that no converter can take it for an option.
 */
ConverterCall listEntryCall(const QString &entry, const QString &extension, std::optional<int> quality);

/** The call for the single source: folder + fileName, converted to the bare name baseName.extension. */
ConverterCall singleFileCall(const QString &folder, const QString &fileName, const QString &baseName,
                             const QString &extension, std::optional<int> quality);

} // namespace batchconv::conversion
