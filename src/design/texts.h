#pragma once

#include <QString>

// The texts the design shows, each written once. Whoever shows one names it from here, so that no folder
// stands on another only to borrow a caption.
namespace batchconv::design {

/**
 * The window's caption until start-up gives it another, and while there is no file to convert: the program's
 * name.
 */
inline const QString formCaption = QStringLiteral("batchconv");

/** Put in front of the caption while another copy of the program runs. */
inline const QString anotherCopyMark = QStringLiteral("[] ");

/** The list run's caption, and its status text before the run starts. */
inline const QString batchCaption = QStringLiteral("Batch Conversion");

/** The status text when the argument names nothing. */
inline const QString needFileMessage = QStringLiteral("Please Read the Readme.txt file, Need a file");

/** The note beside the quality controls, shown while a lossy target is chosen: what the quality does. */
inline const QString qualityNote = QStringLiteral("Higher: finer, larger files");

/** Caption and status text of a window started without any command-line text. */
inline const QString emptyCommandLineCaption = QStringLiteral("Command line empty !!!!!!!!!!");

/** The caption that warns of an existing destination, before the destination's name. */
inline const QString destinationWarning = QStringLiteral("Warning, Destination file already exist ");

/** The label of the quality controls. */
inline const QString qualityCaption = QStringLiteral("Jpg Compression");

/** The about line's invitation, shown at first and after every second click. */
inline const QString aboutInvitation = QStringLiteral("About: click here");

/** The about line's credit: who made batchconv and where to reach them (the README says the same). */
inline const QString creditLine =
    QStringLiteral("batchconv by the batchconv developers <batchconv-dev@example.org>");

/** The action button's caption at rest. */
inline const QString convertCaption = QStringLiteral("[Convert]");

/** The action button's caption while a key or a mouse button is down on it. */
inline const QString pressedCaption = QStringLiteral("[>>]");

/** The action button's caption once there is nothing to convert: it only ends the program. */
inline const QString exitCaption = QStringLiteral("[E&xit]");

} // namespace batchconv::design
