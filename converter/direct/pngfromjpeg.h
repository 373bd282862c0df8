#pragma once

#include "direct/directcodec.h"

namespace iview {

/**
 * A JPEG as the pipeline writes it to PNG: 8-bit RGB or grey, every row filtered against its left neighbour,
 * the ICC profile and the EXIF block carried over as they are stored, the resolution in pHYs as libvips reads
 * it. Nothing for anything but an 8-bit baseline or progressive JPEG in grey or YCbCr with ordinary chroma
 * subsampling, markers other than JFIF, EXIF and ICC, an orientation other than upright, any warning or error
 * of the decoder, bytes after its end, or a picture over the cap or LargestDirectPicture.
 */
DirectResult pngFromJpeg(const DirectSource &source);

/**
 * Whether a PNG as pngFromJpeg() writes it reads back whole as a picture of that size: the signature, every
 * chunk's length and CRC, its header, only the chunks it writes and the end chunk last, and pixel data that
 * inflates, its checksum right, to exactly the rows of that picture, each with a filter PNG knows. Checks all
 * a strict decoder would refuse, without undoing the filters, which cannot fail. The read-back of a PNG
 * written directly.
 */
bool writtenPngIsWhole(std::span<const std::uint8_t> png, std::uint32_t width, std::uint32_t height);

} // namespace iview
