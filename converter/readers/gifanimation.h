#pragma once

#include "readers/canvas.h"

namespace iview {

/**
 * Decodes every frame of a GIF and lays each onto the logical screen as the format defines: a frame's
 * transparent colour shows what lies below, disposal 2 clears its rectangle to transparent, 3 puts back what
 * was there before, anything else leaves it. The part of a frame past the screen is not seen. Damage (a file
 * cut short, a frame without colours, pixels that are missing or name colours the table lacks, a frame of
 * more pixels than the screen or than maxFramePixels) is an error, never made-up pixels.
 */
AnimationRead decodeGifAnimation(const unsigned char *file, std::size_t size, std::uint64_t maxFramePixels);

} // namespace iview
