/*
 * Works out from the headers whether a BMP's rows can be read in place, and turns a 32-bit BMP
 * into one whose header names the fourth byte alpha. Both functions start from readBmpHeader(),
 * share no state and return nothing for a BMP that does not fit. plainBmpLayout() needs just the
 * head and the file's size; withFourthByteAsAlpha() inspects the pixels, so it takes the whole
 * file.
 */
#include "checks/bmplayout.h"

#include "base/byteorder.h"
#include "base/fourthbyte.h"
#include "checks/bmpheader.h"
#include "checks/pixelcap.h"

namespace iview {

namespace {

constexpr std::uint32_t EmbeddedProfile = 0x4D424544; // 'MBED'
constexpr std::uint32_t LinkedProfile = 0x4C494E4B;   // 'LINK'
constexpr std::uint32_t WindowsVersion4 = 108, BitFields = 3;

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
        (bmp->bits != 24 && bmp->bits != 32) || bmp->compression != 0 ||
        bmp->colourSpace == EmbeddedProfile || bmp->colourSpace == LinkedProfile)
        return std::nullopt;

    PlainBmpLayout layout;
    layout.width = static_cast<std::uint32_t>(bmp->width);
    layout.height = static_cast<std::uint32_t>(bmp->height);
    layout.bytesPerPixel = static_cast<int>(bmp->bits / 8);
    layout.topDown = bmp->topDown;
    layout.pixelOffset = bmp->pixelOffset;
    // Rounds up to a multiple of 4: 3 pixels of 3 bytes are 9, stored as 12. With a width of at
    // least 1 this is never 0, so the division below is defined.
    layout.rowStride = (static_cast<std::uint64_t>(layout.width) * layout.bytesPerPixel + 3) / 4 * 4;
    layout.pixelsPerMetre = bmp->xPixelsPerMetre > 0 ? bmp->xPixelsPerMetre : 0;
    // The rows are handed to libvips as a picture one byte per pixel wide, which must fit its largest side.
    if (layout.rowStride > LargestSide || layout.pixelOffset < 14 + infoSize ||
        layout.pixelOffset > fileSize || (fileSize - layout.pixelOffset) / layout.rowStride < layout.height)
        return std::nullopt;
    return layout;
}

std::optional<std::vector<unsigned char>> withFourthByteAsAlpha(const unsigned char *file, std::size_t size)
{
    const auto bmp = readBmpHeader(file, size);
    if (!bmp || bmp->infoSize < WindowsVersion4 || bmp->bits != 32 || bmp->compression != 0 ||
        bmp->width <= 0 || bmp->height == 0)
        return std::nullopt;
    // 32-bit rows are never padded, so the pixels follow one another.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(bmp->width) * static_cast<std::uint64_t>(bmp->height);
    // Dividing the bytes left by 4 avoids a product that could overflow, and must pass before the
    // pixels are read.
    if (bmp->pixelOffset > size || (size - bmp->pixelOffset) / 4 < pixels ||
        !fourthBytesVary(file + bmp->pixelOffset, pixels))
        return std::nullopt;
    std::vector<unsigned char> rewritten(file, file + size);
    unsigned char *info = rewritten.data() + 14;
    // The masks fill bytes 40 to 55 of an info header of at least 108, so nothing moves and the
    // pixel offset stays right.
    putLe32(info + 16, BitFields);
    const std::uint32_t masks[] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}; // red, green, blue, alpha
    for (int i = 0; i < 4; ++i)
        putLe32(info + 40 + 4 * i, masks[i]);
    return rewritten;
}

} // namespace iview
