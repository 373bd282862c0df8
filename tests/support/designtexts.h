#pragma once

#include <QString>

// The design's texts as a user reads them, written here once for every suite that checks what is shown. They
// are spelt out rather than taken from the program, so that a slip in the program's copy shows as a failure.
namespace batchconv::test {

/** The window's caption when there is no file to convert: the program's name. */
inline const QString programCaption = QStringLiteral("batchconv");
inline const QString needFile = QStringLiteral("Please Read the Readme.txt file, Need a file");
inline const QString batchCaption = QStringLiteral("Batch Conversion");
/** The moving caption of a list run, before its dots. */
inline const QString movingCaption = QStringLiteral("Batch Conversion In progress");
inline const QString qualityNote = QStringLiteral("Higher: finer, larger files");
inline const QString emptyCommandLine = QStringLiteral("Command line empty !!!!!!!!!!");
/** The caption that warns of an existing destination, before the destination's name. */
inline const QString destinationWarning = QStringLiteral("Warning, Destination file already exist ");
inline const QString qualityCaption = QStringLiteral("Jpg Compression");
inline const QString aboutInvitation = QStringLiteral("About: click here");
inline const QString creditLine =
    QStringLiteral("batchconv by the batchconv developers <batchconv-dev@example.org>");
inline const QString convertCaption = QStringLiteral("[Convert]");
inline const QString pressedCaption = QStringLiteral("[>>]");
inline const QString exitCaption = QStringLiteral("[E&xit]");

} // namespace batchconv::test
