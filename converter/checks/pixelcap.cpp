/*
 * Turns a text setting into a pixel limit and tests picture sizes against such a limit, guarding
 * both products against 64-bit overflow.
 */
#include "checks/pixelcap.h"

#include "base/wholenumber.h"

#include <limits>
#include <optional>
#include <string_view>

namespace iview {

std::uint64_t pixelCapFrom(const char *value)
{
    if (!value)
        return DefaultPixelCap;
    const std::string_view text(value);
    const std::size_t times = text.find_first_of("xX");
    std::optional<std::uint64_t> cap;
    if (times == std::string_view::npos) {
        cap = wholeNumber(text);
    } else {
        const auto width = wholeNumber(text.substr(0, times));
        const auto height = wholeNumber(text.substr(times + 1));
        // A product that would not fit leaves cap empty, so the default applies; the zero test
        // comes first to avoid dividing by zero.
        if (width && height &&
            (*height == 0 || *width <= std::numeric_limits<std::uint64_t>::max() / *height))
            cap = *width * *height;
    }
    return cap && *cap > 0 ? *cap : DefaultPixelCap;
}

bool exceedsPixelCap(std::uint64_t width, std::uint64_t height, std::uint64_t cap)
{
    if (width == 0 || height == 0)
        return false;
    // Dividing first catches sizes whose product would wrap: with a cap of 100 and a height of 30,
    // a width of 4 exceeds 100 / 30 = 3.
    return width > cap / height || width * height > cap;
}

} // namespace iview
