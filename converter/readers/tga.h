#pragma once

#include "readers/raster.h"

#include <cstdint>

namespace iview {

/**
 * Decodes a TGA file completely: colour-mapped, true-colour and grey, raw and run-length encoded, every
 * origin and depth the format allows, alpha where the header gives attribute bits or a 32-bit pixel's fourth
 * byte varies (fourthBytesVary()). Any damage (a file too short, a run past the end of the picture, a colour
 * index past the map) is an error, never made-up pixels.
 */
RasterRead decodeTga(const unsigned char *file, std::size_t size);

} // namespace iview
