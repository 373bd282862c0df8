#pragma once

#include <QString>

class QPlainTextEdit;

namespace batchconv {

/**
 * The job list in the file list box. The program's own form of the list ends every entry in CR LF;
 * the text box keeps its own line separators, so the two convert here and nowhere else.
 */
QString jobListText(const QPlainTextEdit *box);
void setJobListText(QPlainTextEdit *box, const QString &crlfText);

} // namespace batchconv
