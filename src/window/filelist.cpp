#include "window/filelist.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace batchconv {

void setFileListEntries(QPlainTextEdit *box, const QStringList &entries)
{
    // One write of the whole text: appending entry by entry would cost a layout pass per line.
    QString text;
    for (const QString &entry : entries)
        text += entry + u'\n';
    // A paragraph separator would start a new line, so a name holding one shows a line separator.
    text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    box->setPlainText(text);
}

QStringList fileListEntries(const QPlainTextEdit *box)
{
    QStringList entries;
    const QTextDocument *document = box->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The line after the last line break is there only when something was typed on it.
        if (block.next().isValid() || !block.text().isEmpty())
            entries << block.text();
    }
    return entries;
}

} // namespace batchconv
