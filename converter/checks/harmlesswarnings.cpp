#include "checks/harmlesswarnings.h"

#include <array>
#include <charconv>

namespace iview {

namespace {

/** Bytes skipped before a marker that ends no entropy-coded interval: no picture data can be among them. */
bool isPaddingBeforeSegment(std::string_view message)
{
    static constexpr std::string_view Before = "extraneous bytes before marker 0x";
    const std::size_t at = message.find(Before);
    if (at == std::string_view::npos)
        return false;
    const std::string_view hex = message.substr(at + Before.size(), 2);
    unsigned marker = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), marker, 16);
    if (error != std::errc() || end != hex.data() + hex.size())
        return false;
    // RST0 to RST7 end a restart interval inside the compressed data: bytes before one are garbage that the
    // decoder has already taken for pixels.
    return marker < 0xD0 || marker > 0xD7;
}

} // namespace

bool isHarmlessWarning(std::string_view message)
{
    if (isPaddingBeforeSegment(message))
        return true;
    static constexpr std::array<std::string_view, 4> Harmless = {
        // libheif describes the colours of most AVIF and HEIC files in nclx form, which libvips passes over
        // (taking them as sRGB, as they almost always are); every pixel decodes.
        "ignoring nclx profile",
        // libtiff knows every tag that shapes the pixels; one it does not know (a GIS or scanner tag) is
        // metadata it passes over.
        "Unknown field with tag",
        // The same for a tag whose type libtiff has no reader for: it is left out, the pixels are not.
        "is TIFF_SETGET_UNDEFINED and thus tag is not read",
        // The TIFF writer pads an IPTC block to whole 4-byte words, the unit TIFF stores it in; nothing is
        // lost.
        "rounding up IPTC data length",
    };
    for (std::string_view harmless : Harmless)
        if (message.find(harmless) != std::string_view::npos)
            return true;
    return false;
}

} // namespace iview
