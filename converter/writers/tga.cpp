/*
 * Makes the fixed 18 bytes that open an uncompressed TGA and reorders the samples of each row in
 * place before it is written after them.
 */
#include "writers/tga.h"

#include <utility>

namespace iview {

std::array<unsigned char, 18> tgaHeader(std::uint32_t width, std::uint32_t height, int bands)
{
    const bool grey = bands <= 2, alpha = bands == 2 || bands == 4;
    std::array<unsigned char, 18> header{};
    header[2] = grey ? 3 : 2;
    // Each side takes two bytes, low byte first: a width of 300 is stored as 44, then 1.
    header[12] = static_cast<unsigned char>(width);
    header[13] = static_cast<unsigned char>(width >> 8);
    header[14] = static_cast<unsigned char>(height);
    header[15] = static_cast<unsigned char>(height >> 8);
    header[16] = static_cast<unsigned char>(8 * bands);
    // Rows from the top, so every reader places them whatever it assumes; alpha as 8 attribute bits.
    header[17] = static_cast<unsigned char>(0x20 | (alpha ? 8 : 0));
    return header;
}

void tgaPixelOrder(unsigned char *row, std::uint32_t width, int bands)
{
    // With one or two bands, offset 2 would already lie in the next pixel.
    if (bands < 3)
        return;
    for (std::uint32_t x = 0; x < width; ++x)
        std::swap(row[std::size_t{x} * static_cast<std::size_t>(bands)],
                  row[std::size_t{x} * static_cast<std::size_t>(bands) + 2]);
}

} // namespace iview
