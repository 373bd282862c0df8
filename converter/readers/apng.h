#pragma once

#include "readers/canvas.h"

#include <functional>
#include <optional>

namespace iview {

/** Where an animated PNG keeps its frames, found from its chunks. */
struct ApngLayout
{
    std::size_t frames = 0;           // as its animation control chunk counts them
    bool defaultIsFirstFrame = false; // the IDAT picture is the first frame, not a still beside the animation
};

/** The APNG layout of a PNG, or nothing when it is a still (no animation control before its pixels). */
std::optional<ApngLayout> apngLayout(const unsigned char *file, std::size_t size);

/**
 * The PNG without its animation: every chunk but acTL, fcTL and fdAT, so a still decoder reads the IDAT
 * picture with its metadata and nothing of the frames is judged.
 */
std::vector<unsigned char> withoutAnimation(const unsigned char *file, std::size_t size);

/**
 * Decodes one frame: a PNG of its own (the frame's size in IHDR, the shared PLTE and tRNS, its data as IDAT)
 * into width x height RGBA samples of 8 or 16 bits, as the file's depth is; or why it does not decode.
 */
using PngFrameDecoder = std::function<std::variant<std::vector<std::uint16_t>, std::string>(
    const std::vector<unsigned char> &png, std::uint32_t width, std::uint32_t height)>;

/**
 * The first `wanted` frames of an animated PNG laid onto its canvas by their dispose and blend operations.
 * Damage anywhere up to the last frame wanted (a CRC, a chunk cut short, a sequence number out of order, a
 * frame past the canvas or missing, more frames than maxPixels allows) is an error.
 */
AnimationRead decodeApng(const unsigned char *file, std::size_t size, std::size_t wanted,
                         std::uint64_t maxPixels, const PngFrameDecoder &decodeFrame);

} // namespace iview
