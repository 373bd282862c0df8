#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace iview {

/**
 * Where the pixels of an uncompressed 24- or 32-bit BMP lie: rows of blue, green, red (and a fourth byte at
 * 32 bits), each padded to 4 bytes.
 */
struct PlainBmpLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bytesPerPixel = 3;         // 3 or 4
    bool topDown = false;          // rows stored from the top (negative height); usually from the bottom
    std::uint64_t pixelOffset = 0; // where the first stored row starts
    std::uint64_t rowStride = 0;   // bytes per stored row
    double pixelsPerMetre = 0;     // horizontal resolution, 0 when not given
};

/**
 * The layout of a BMP that libvips can read straight from memory: uncompressed 24- or 32-bit, without an
 * embedded or linked colour profile, every row inside the file. Nothing for any other BMP, which ImageMagick
 * decodes.
 */
std::optional<PlainBmpLayout> plainBmpLayout(const unsigned char *head, std::size_t length,
                                             std::uint64_t fileSize);

/**
 * A BMP with a Windows 4 or 5 header and uncompressed 32-bit pixels whose fourth byte varies
 * (fourthBytesVary()), rewritten with bit fields that name that byte alpha; nothing for any other BMP.
 * ImageMagick, which decodes the BMPs libvips cannot read from memory (those with a colour profile), drops
 * the byte otherwise.
 */
std::optional<std::vector<unsigned char>> withFourthByteAsAlpha(const unsigned char *file, std::size_t size);

} // namespace iview
