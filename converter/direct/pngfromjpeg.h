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

} // namespace iview
