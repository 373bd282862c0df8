/*
 * Looks through the first directory of a classic TIFF, once its offset and entry count are shown
 * to fit the file, and answers true only when it has both a tile width and separate planes.
 */
#include "checks/tifflayout.h"

#include "base/byteorder.h"

#include <cstdint>

namespace iview {

namespace {

constexpr unsigned PlanarConfiguration = 284, TileWidth = 322, SeparatePlanes = 2;
constexpr unsigned ShortType = 3;

} // namespace

bool firstPageHasTiledPlanes(const unsigned char *file, std::size_t size)
{
    if (size < 8)
        return false;
    const bool big = file[0] == 'M';
    const auto u16 = [big](const unsigned char *p) -> std::uint32_t {
        return big ? (p[0] << 8) | p[1] : le16(p);
    };
    const auto u32 = [big](const unsigned char *p) -> std::uint32_t {
        return big ? (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3] : le32(p);
    };
    if (u16(file + 2) != 42)
        return false;
    const std::uint32_t directory = u32(file + 4);
    // Comparing before subtracting keeps size - directory from wrapping around.
    if (directory > size || size - directory < 2)
        return false;
    const std::uint32_t entries = u16(file + directory);
    // Dividing the room left bounds the loop below: 100 bytes with the directory at 8 leave 90,
    // enough for 7 entries.
    if ((size - directory - 2) / 12 < entries)
        return false;
    bool tiled = false, separate = false;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const unsigned char *entry = file + directory + 2 + 12 * i;
        const std::uint32_t tag = u16(entry);
        // A short fills only the first two bytes of the value field; read as four in a big-endian
        // file, 2 would become 131072.
        if (tag == TileWidth)
            tiled = true;
        else if (tag == PlanarConfiguration)
            separate = (u16(entry + 2) == ShortType ? u16(entry + 8) : u32(entry + 8)) == SeparatePlanes;
    }
    return tiled && separate;
}

} // namespace iview
