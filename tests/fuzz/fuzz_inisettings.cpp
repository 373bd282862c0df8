// The settings file as both programs read it, and the converter's /jpgq=: any text gives no quality or one
// from 1 to 100.
#include "common/settingsfile.h"
#include "request/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::string field = iview::settings::qualityFieldOfText(text);
    if (field.size() > iview::settings::LineLimit)
        std::abort();
    for (const auto quality : {iview::settings::qualityOf(field), iview::qualityFrom(text)})
        if (quality && (*quality < 1 || *quality > 100))
            std::abort();
    return 0;
}
