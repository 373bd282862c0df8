#include "direct/exifblock.h"

namespace iview {

namespace {

constexpr std::uint16_t OrientationTag = 0x0112;
constexpr std::uint16_t ShortType = 3;
constexpr std::size_t EntrySize = 12;

} // namespace

std::optional<int> exifOrientation(std::span<const std::uint8_t> tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42)
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0))
        return std::nullopt;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? (tiff[at] << 8 | tiff[at + 1]) : (tiff[at] | tiff[at + 1] << 8);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at) | u16(at + 2) << 16);
    };
    const std::uint32_t ifd = u32(4);
    if (ifd < 8 || ifd > tiff.size() - 2)
        return std::nullopt;
    const std::uint32_t entries = u16(ifd);
    if (entries * EntrySize > tiff.size() - ifd - 2)
        return std::nullopt;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * EntrySize;
        if (u16(entry) != OrientationTag)
            continue;
        if (u16(entry + 2) != ShortType || u32(entry + 4) != 1)
            return std::nullopt;
        return static_cast<int>(u16(entry + 8));
    }
    return 1;
}

} // namespace iview
