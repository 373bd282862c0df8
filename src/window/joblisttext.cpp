/*
 * Swaps line ends between the box's plain text and the CR LF form, one function per direction.
 */
#include "window/joblisttext.h"

#include <QPlainTextEdit>

namespace batchconv {

QString jobListText(const QPlainTextEdit *box)
{
    QString text = box->toPlainText();
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

void setJobListText(QPlainTextEdit *box, const QString &crlfText)
{
    QString text = crlfText;
    // A lone CR or LF passes through unchanged.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(text);
}

} // namespace batchconv
