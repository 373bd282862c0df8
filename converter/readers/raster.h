#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace iview {

/** A picture decoded by the converter's own readers: 8-bit samples, rows from the top, pixels from the left.
 */
struct Raster
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bands = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    std::vector<unsigned char> samples;
};

/** A reader's answer: the picture, or why the file does not hold one whole. */
using RasterRead = std::variant<Raster, std::string>;

} // namespace iview
