#pragma once

#include <cstddef>

namespace iview {

/**
 * Whether a TIFF's first page is stored in tiles with each sample in a plane of its own: a layout the format
 * allows that libvips refuses only once it decodes the pixels. Reads the first directory of a classic TIFF;
 * false for anything it cannot read, which the decoder then judges.
 */
bool firstPageHasTiledPlanes(const unsigned char *file, std::size_t size);

} // namespace iview
