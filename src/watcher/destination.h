#pragma once

#include <QString>

namespace batchconv::watcher {

/** The note shown in Label3 while the first format, the one sent a quality, is chosen. */
inline const QString versionNote = QStringLiteral("Irfanview 3.91 or + required");

/** Caption and status text of a window started without any command-line text. */
inline const QString emptyCommandLineCaption = QStringLiteral("Command line empty !!!!!!!!!!");

/**
 * The path pattern the single file's destination is looked up by: folder, base name, ".", extension.
 */
QString destinationPattern(const QString &folder, const QString &baseName, const QString &extension);

/** The caption that warns of an existing destination; it names the file as typed, without folder. */
QString destinationWarning(const QString &baseName, const QString &extension);

} // namespace batchconv::watcher
