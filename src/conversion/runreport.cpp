#include "conversion/runreport.h"

namespace batchconv::conversion {

void RunReport::addFailed(const QString &entry, const QString &reason, const QString &detail)
{
    m_failures.append({entry, reason, detail});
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
    for (const Failure &failure : m_failures)
        text += failure.entry + QStringLiteral(": ") + failure.reason + QStringLiteral("\r\n");
    return text;
}

} // namespace batchconv::conversion
