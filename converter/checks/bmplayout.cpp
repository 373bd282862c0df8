#include "checks/bmplayout.h"

#include "base/byteorder.h"
#include "checks/pixelcap.h"

namespace iview {

namespace {

constexpr std::uint32_t EmbeddedProfile = 0x4D424544; // 'MBED'
constexpr std::uint32_t LinkedProfile = 0x4C494E4B;   // 'LINK'

} // namespace

std::optional<PlainBmpLayout> plainBmpLayout(const unsigned char *head, std::size_t length,
                                             std::uint64_t fileSize)
{
    if (length < 54 || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const std::uint32_t infoSize = le32(head + 14);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return std::nullopt;
    const auto width = static_cast<std::int32_t>(le32(head + 18));
    const auto height = static_cast<std::int32_t>(le32(head + 22));
    const std::uint32_t planes = le16(head + 26), bitsPerPixel = le16(head + 28),
                        compression = le32(head + 30);
    if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1 || bitsPerPixel != 24 ||
        compression != 0)
        return std::nullopt;
    if (infoSize >= 108) {
        if (length < 14 + 60)
            return std::nullopt;
        const std::uint32_t colourSpace = le32(head + 14 + 56);
        if (colourSpace == EmbeddedProfile || colourSpace == LinkedProfile)
            return std::nullopt;
    }

    PlainBmpLayout layout;
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
    layout.topDown = height < 0;
    layout.pixelOffset = le32(head + 10);
    layout.rowStride = (static_cast<std::uint64_t>(layout.width) * 3 + 3) / 4 * 4;
    layout.pixelsPerMetre = static_cast<std::int32_t>(le32(head + 38)) > 0 ? le32(head + 38) : 0;
    // The rows are handed to libvips as a picture one byte per pixel wide, which must fit its largest side.
    if (layout.rowStride > LargestSide || layout.pixelOffset < 14 + infoSize ||
        layout.pixelOffset > fileSize || (fileSize - layout.pixelOffset) / layout.rowStride < layout.height)
        return std::nullopt;
    return layout;
}

} // namespace iview
