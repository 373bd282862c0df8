#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace batchconv {

/**
 * The file list shows one entry per line. Entries are written and read line by line, character for
 * character: a text box's plain text would turn a no-break space into a blank and a line separator
 * inside a name into a line break. Text typed after the last line break is an entry too: the user
 * typed it to be converted, Enter pressed or not. Only lines left empty are no entries.
 */
void setFileListEntries(QPlainTextEdit *box, const QStringList &entries);
QStringList fileListEntries(const QPlainTextEdit *box);

} // namespace batchconv
