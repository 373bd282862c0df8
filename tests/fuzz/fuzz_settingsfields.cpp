// The settings-field scan: splitting a line into fields, the quality pattern and the quality it gives.
#include "common/settingsfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char *>(data), size);
    const auto fields = iview::settings::fieldsOf(line);
    // A line with n commas may give n + 1 fields at most and must give at least one, even when
    // empty: "a,b" may give two, "" exactly one.
    if (fields.empty() || fields.size() > std::size_t(std::count(line.begin(), line.end(), ',')) + 1)
        std::abort();
    for (const std::string &field : fields) {
        if (field.size() > line.size())
            std::abort();
        const auto quality = iview::settings::qualityOf(field);
        if (quality && (*quality < 1 || *quality > 100))
            std::abort();
    }
    // The unsplit line goes in as well, so qualityOf also meets text that still has its commas.
    const auto quality = iview::settings::qualityOf(line);
    if (quality && (*quality < 1 || *quality > 100))
        std::abort();
    return 0;
}
