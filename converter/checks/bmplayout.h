#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace iview {

/** Where the pixels of an uncompressed 24-bit BMP lie: rows of blue, green, red, each padded to 4 bytes. */
struct PlainBmpLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool topDown = false;          // rows stored from the top (negative height); usually from the bottom
    std::uint64_t pixelOffset = 0; // where the first stored row starts
    std::uint64_t rowStride = 0;   // bytes per stored row
    double pixelsPerMetre = 0;     // horizontal resolution, 0 when not given
};

/**
 * The layout of a BMP that libvips can read straight from memory: uncompressed 24-bit, without an embedded or
 * linked colour profile, every row inside the file. Nothing for any other BMP, which ImageMagick decodes.
 */
std::optional<PlainBmpLayout> plainBmpLayout(const unsigned char *head, std::size_t length,
                                             std::uint64_t fileSize);

} // namespace iview
