// The settings-field scan: splitting a line into fields, the quality pattern and the preset it gives.
#include "platform/textfile.h"
#include "startup/settings.h"

#include <cstdint>
#include <cstdlib>

// Decodes arbitrary bytes as UTF-8, splits the line at commas and aborts when the fields or a
// preset index break their bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString line =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList fields = batchconv::splitCommaFields(line);
    // An empty line must still give one field, and "a,b" with its single comma at most two.
    if (fields.isEmpty() || fields.size() > line.count(u',') + 1)
        std::abort();
    for (const QString &field : fields) {
        if (field.size() > line.size())
            std::abort();
        if (batchconv::startup::matchesQualityPattern(field)) {
            const auto index = batchconv::startup::qualityPresetIndex(field);
            if (index && (*index < 0 || *index > 99))
                std::abort();
        }
    }
    // The undivided line skips the pattern check, so the lookup must keep its range for text that
    // never matched.
    const auto index = batchconv::startup::qualityPresetIndex(line);
    if (index && (*index < 0 || *index > 99))
        std::abort();
    return 0;
}
