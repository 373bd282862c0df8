#include "conversion/runreport.h"

namespace batchconv::conversion {

void RunReport::addFailed(const QString &entry, const QString &reason, const QString &)
{
    m_failures << entry + QStringLiteral(": ") + reason;
}

QString RunReport::summary() const
{
    return QStringLiteral("Converted %1, skipped %2, failed %3")
        .arg(m_converted)
        .arg(m_skipped)
        .arg(m_failures.size());
}

QString RunReport::failuresText() const
{
    QString text;
    for (const QString &line : m_failures)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace batchconv::conversion
