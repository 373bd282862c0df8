/*
 * Cuts CR LF text into entries: "a\r\n\r\nb" gives "a" and an empty entry, while the unterminated
 * "b" is left out.
 */
#include "conversion/joblistscan.h"

namespace batchconv::conversion {

QStringList jobEntries(QStringView crlfText)
{
    static const QString lineEnd = QStringLiteral("\r\n");
    QStringList entries;
    qsizetype start = 0;
    for (qsizetype end = crlfText.indexOf(lineEnd); end >= 0; end = crlfText.indexOf(lineEnd, start)) {
        entries << crlfText.sliced(start, end - start).toString();
        start = end + lineEnd.size();
    }
    return entries;
}

} // namespace batchconv::conversion
