/*
 * Picks the quality field out of the settings file and turns its number into a list index, one
 * less than the quality. A file that cannot be opened gives an empty field, hence no index.
 */
#include "startup/settings.h"

#include "platform/textfile.h"

#include <algorithm>
#include <cmath>

namespace batchconv::startup {

bool matchesQualityPattern(QStringView field)
{
    const QString lower = field.toString().toLower();
    if (lower.isEmpty() || lower.back() < u'0' || lower.back() > u'9')
        return false;
    const qsizetype save = lower.indexOf(u"save");
    if (save < 0)
        return false;
    // Each search starts behind the previous find, so the words must come in this order.
    const qsizetype quality = lower.indexOf(u"quality", save + 4);
    if (quality < 0)
        return false;
    return lower.indexOf(u'=', quality + 7) >= 0;
}

QString scanSettingsFile(const QString &path)
{
    QString lineText;
    TextLineReader reader(path);
    while (!reader.atEnd()) {
        const QString line = reader.readLine();
        for (const QString &field : splitCommaFields(line)) {
            lineText = field;
            if (matchesQualityPattern(field))
                return lineText;
        }
    }
    return lineText;
}

QString qualityText(QStringView field)
{
    return field.sliced(field.lastIndexOf(u'=') + 1).toString();
}

std::optional<int> qualityPresetIndex(QStringView field)
{
    const QString text = qualityText(field).trimmed();
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Out-of-range values are settled before the cast to int, which could not hold a huge double.
    if (value >= 100 || value <= 0)
        return 99;
    // 84.5 becomes 84 and index 83; 0.4 becomes 0, is raised to 1 and gives index 0.
    const int rounded = static_cast<int>(std::nearbyint(value)); // the default mode rounds half to even
    return std::clamp(rounded, 1, 100) - 1;
}

} // namespace batchconv::startup
