#include "conversion/runreport.h"

#include <algorithm>

namespace batchconv::conversion {

void RunReport::addFailed(const QString &entry, const QString &reason, const QString &detail,
                          int listPosition)
{
    const auto after =
        std::upper_bound(m_failures.begin(), m_failures.end(), listPosition,
                         [](int position, const Failure &f) { return position < f.listPosition; });
    m_failures.insert(after, {entry, reason, detail, listPosition});
}

QString RunReport::summary() const
{
    return QStringLiteral("Converted %1, skipped %2, failed %3")
        .arg(m_converted)
        .arg(m_skipped)
        .arg(m_failures.size());
}

} // namespace batchconv::conversion
