#include "checks/pixelcap.h"

#include <limits>
#include <optional>
#include <string_view>

namespace iview {

namespace {

std::optional<std::uint64_t> parseCount(std::string_view text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::uint64_t count = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return count;
}

} // namespace

std::uint64_t pixelCapFrom(const char *value)
{
    if (!value)
        return DefaultPixelCap;
    const std::string_view text(value);
    const std::size_t times = text.find_first_of("xX");
    std::optional<std::uint64_t> cap;
    if (times == std::string_view::npos) {
        cap = parseCount(text);
    } else {
        const auto width = parseCount(text.substr(0, times));
        const auto height = parseCount(text.substr(times + 1));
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
    return width > cap / height || width * height > cap;
}

} // namespace iview
