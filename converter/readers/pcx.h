#pragma once

#include "readers/raster.h"

namespace iview {

/**
 * Decodes a PCX file completely: 1 bit in one to four planes, 2, 4 and 8 bits with a palette, 24-bit colour
 * in three planes and with alpha in four; run-length encoded or stored. Any damage (rows too short for the
 * width, a run past the end of the picture, pixels cut short, a 256-colour picture without its palette) is an
 * error, never made-up pixels.
 */
RasterRead decodePcx(const unsigned char *file, std::size_t size);

} // namespace iview
