#pragma once

#include "direct/directcodec.h"

namespace iview {

/**
 * A PNG as the pipeline writes it to JPEG: baseline at the source's quality, chroma halved below quality 90,
 * transparency flattened onto white, grey kept grey, 16-bit samples cut to their high byte, the EXIF block
 * (orientation included) and the ICC profile carried over, the resolution in the JFIF header, and Huffman
 * tables fitted to the picture. Nothing for an interlaced PNG, chunks other than the pixels', the colours'
 * and those metadata, any damage or warning, or a picture over the cap or LargestDirectPicture.
 */
DirectResult jpegFromPng(const DirectSource &source);

} // namespace iview
