#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace batchconv::startup {

/**
 * Pictures given to the program after it started, chosen in the file dialog or dropped on the window, put as
 * batchconv-selection puts a file manager's selection: one picture is the argument itself (single-file
 * mode); several go on a list file, one a line; a name holding a line break cannot stand on a list line and
 * is passed as a left-out name instead.
 */
struct Handover
{
    QString argument; ///< what the window starts on: the one picture, or the list file
    QString listFile; ///< the list file written, removed once start-up has read it; empty for one picture
    QString leftOutVariable; ///< the value BATCHCONV_LEFT_OUT takes: the names no list line can hold
};

/**
 * Writes the list file, when one is needed, into folder as cmdXXXXXX.tmp. An empty argument when it cannot be
 * written: the window then asks for a file.
 */
Handover handOver(const QStringList &pictures, const QString &folder);

/** The names as BATCHCONV_LEFT_OUT holds them: one a line, "\\", "\n" and "\r" written with a backslash. */
QString encodeLeftOutNames(const QStringList &names);

/**
 * The paths of what a file manager drops (its text/uri-list): every URL must be a local file; empty when one
 * is not, so that a drop of anything else is refused whole rather than in part.
 */
QStringList localFiles(const QList<QUrl> &urls);

/** The file dialog's filters: the pictures the converter reads, by their usual extensions, then all files. */
QString pictureFilter();

} // namespace batchconv::startup
