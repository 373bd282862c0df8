#pragma once

#include "checks/pnmheader.h"
#include "readers/raster.h"

namespace iview {

/**
 * Decodes the samples of a plain PBM (P1) whose header has been read: one digit a pixel, 1 black and 0 white,
 * blanks between them allowed but not needed. A file that ends early or holds anything else among the digits
 * is an error.
 */
RasterRead decodePlainPbm(const unsigned char *file, std::size_t size, const PnmHeader &header);

} // namespace iview
