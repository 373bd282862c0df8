/*
 * Reads a BMP's file header and info header from its leading bytes, with 16-bit sizes in the
 * 12-byte form and 32-bit ones in longer forms. Gives nothing when the signature is missing or the
 * bytes end inside the part it needs; it does not judge whether the values make sense.
 */
#include "checks/bmpheader.h"

#include "base/byteorder.h"

#include <algorithm>

namespace iview {

namespace {

constexpr std::size_t FileHeaderLength = 14;
constexpr std::uint32_t Os2Version1 = 12, WindowsVersion4 = 108;

} // namespace

std::optional<BmpHeader> readBmpHeader(const unsigned char *file, std::size_t length)
{
    // 18 bytes are needed to read the info header's own length.
    if (length < FileHeaderLength + 4 || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    BmpHeader bmp;
    bmp.infoSize = le32(file + FileHeaderLength);
    bmp.pixelOffset = le32(file + 10);
    const unsigned char *info = file + FileHeaderLength;
    if (bmp.infoSize == Os2Version1) {
        if (length < FileHeaderLength + Os2Version1)
            return std::nullopt;
        bmp.width = le16(info + 4);
        bmp.height = le16(info + 6);
        bmp.planes = le16(info + 8);
        bmp.bits = le16(info + 10);
        bmp.paletteEntrySize = 3;
        return bmp;
    }
    // The fields the info header holds, up to the Windows 4 colour space; the rest stay zero.
    const std::size_t read = std::min<std::size_t>(bmp.infoSize, WindowsVersion4);
    // 16 bytes is the least that still holds the bit depth, at offset 14.
    if (bmp.infoSize < 16 || length < FileHeaderLength + read)
        return std::nullopt;
    // A field beyond the declared header reads as zero, so a 16-byte header gives compression 0
    // (16 + 4 > 16) instead of palette bytes.
    const auto field = [&](std::size_t offset, std::size_t size) -> std::uint32_t {
        if (offset + size > read)
            return 0;
        return size == 2 ? le16(info + offset) : le32(info + offset);
    };
    bmp.width = static_cast<std::int32_t>(field(4, 4));
    const auto height = static_cast<std::int32_t>(field(8, 4));
    bmp.topDown = height < 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    bmp.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    bmp.planes = field(12, 2);
    bmp.bits = field(14, 2);
    bmp.compression = field(16, 4);
    bmp.xPixelsPerMetre = static_cast<std::int32_t>(field(24, 4));
    bmp.coloursUsed = field(32, 4);
    if (bmp.infoSize >= WindowsVersion4)
        bmp.colourSpace = field(56, 4);
    return bmp;
}

} // namespace iview
