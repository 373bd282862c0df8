// The converter's settings reader: any text gives no quality or one from 1 to 100.
#include "request/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    for (const auto quality : {iview::iniSaveQuality(text), iview::qualityFrom(text)})
        if (quality && (*quality < 1 || *quality > 100))
            std::abort();
    return 0;
}
