#pragma once

#include <cstdint>
#include <span>

namespace iview {

/**
 * Whether a still WebP, as the converter writes one, reads back whole as a picture of that size: the RIFF
 * container as long as the file, its chunks filling it exactly, and every pixel decoded by libwebp alone
 * without an error, with alpha where the picture has it. The read-back of a WebP without libvips' machinery,
 * which costs more than the decoding at 640 x 480. False for an animation and for anything libwebp does not
 * decode: the caller then reads it back in full, which also gives the reason.
 */
bool webpDecodesWhole(std::span<const std::uint8_t> webp, int width, int height, bool alpha);

} // namespace iview
