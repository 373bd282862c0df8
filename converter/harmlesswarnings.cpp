#include "harmlesswarnings.h"

#include <array>

namespace iview {

bool isHarmlessWarning(std::string_view message)
{
    static constexpr std::array<std::string_view, 2> Harmless = {
        // libjpeg skips bytes between segments; many cameras and editors pad there, and no pixel is lost.
        "extraneous bytes before marker",
        // libheif describes the colours of most AVIF and HEIC files in nclx form, which libvips passes over
        // (taking them as sRGB, as they almost always are); every pixel decodes.
        "ignoring nclx profile",
    };
    for (std::string_view harmless : Harmless)
        if (message.find(harmless) != std::string_view::npos)
            return true;
    return false;
}

} // namespace iview
