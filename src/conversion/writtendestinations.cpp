/*
 * Files are remembered by canonical path, with symbolic links and relative parts resolved, so
 * add() must come after the file is written: a missing one yields an empty path, which is neither
 * stored nor matched.
 */
#include "conversion/writtendestinations.h"

#include <QFileInfo>

namespace batchconv::conversion {

void WrittenDestinations::add(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        m_canonicalPaths.insert(canonical);
}

bool WrittenDestinations::contains(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && m_canonicalPaths.contains(canonical);
}

} // namespace batchconv::conversion
