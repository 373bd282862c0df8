/*
 * Decides whether a BMP is plain enough to be read straight from memory, and works out where its
 * rows lie. The fields come from readBmpHeader, and the first test that fails gives nothing, so a
 * caller gets a complete layout or none. The bounds against the file's size come last, because
 * they need the row stride.
 */
#include "checks/bmplayout.h"

#include "checks/bmpheader.h"
#include "checks/pixelcap.h"

namespace iview {

namespace {

constexpr std::uint32_t EmbeddedProfile = 0x4D424544; // 'MBED'
constexpr std::uint32_t LinkedProfile = 0x4C494E4B;   // 'LINK'

} // namespace

std::optional<PlainBmpLayout> plainBmpLayout(const unsigned char *head, std::size_t length,
                                             std::uint64_t fileSize)
{
    const auto bmp = readBmpHeader(head, length);
    if (!bmp)
        return std::nullopt;
    const std::uint32_t infoSize = bmp->infoSize;
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return std::nullopt;
    if (bmp->width <= 0 || bmp->height == 0 || bmp->height > INT32_MAX || bmp->planes != 1 ||
        bmp->bits != 24 || bmp->compression != 0 || bmp->colourSpace == EmbeddedProfile ||
        bmp->colourSpace == LinkedProfile)
        return std::nullopt;

    PlainBmpLayout layout;
    layout.width = static_cast<std::uint32_t>(bmp->width);
    layout.height = static_cast<std::uint32_t>(bmp->height);
    layout.topDown = bmp->topDown;
    layout.pixelOffset = bmp->pixelOffset;
    // Rounds up to whole 4-byte words: a width of 5 takes 15 bytes, and (15 + 3) / 4 * 4 is 16.
    // Widening first keeps the product from wrapping at 32 bits.
    layout.rowStride = (static_cast<std::uint64_t>(layout.width) * 3 + 3) / 4 * 4;
    layout.pixelsPerMetre = bmp->xPixelsPerMetre > 0 ? bmp->xPixelsPerMetre : 0;
    // The rows are handed to libvips as a picture one byte per pixel wide, which must fit its largest side.
    if (layout.rowStride > LargestSide || layout.pixelOffset < 14 + infoSize ||
        layout.pixelOffset > fileSize || (fileSize - layout.pixelOffset) / layout.rowStride < layout.height)
        return std::nullopt;
    return layout;
}

} // namespace iview
