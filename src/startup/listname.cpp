#include "startup/listname.h"

#include <QString>

namespace batchconv::startup {

bool isListFileName(QStringView name)
{
    // "cmd", then any characters or none, then ".tmp": the two ends may not share characters.
    const QString lower = name.toString().toLower();
    return lower.size() >= 7 && lower.startsWith(u"cmd") && lower.endsWith(u".tmp");
}

} // namespace batchconv::startup
