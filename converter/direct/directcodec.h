#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace iview {

/**
 * What a direct conversion takes: the whole source file, the pixel cap and the quality of a lossy target.
 * A direct conversion turns a small PNG into a JPEG or a small JPEG into a PNG with the codec libraries
 * alone, without starting libvips: for a small picture libvips' own machinery costs more than the codecs.
 */
struct DirectSource
{
    std::span<const std::uint8_t> bytes;
    std::uint64_t pixelCap = 0;
    int quality = 0;
};

/**
 * The converted file, or nothing when the conversion is left to the libvips pipeline. A direct conversion
 * takes only what it decodes exactly and carries over as the pipeline does; anything else, any warning or
 * error of a codec, any doubt, is left to the pipeline, which then gives the outcome and the reason. So a
 * direct conversion never fails a picture: it converts it the same way, or does nothing.
 */
using DirectResult = std::optional<std::vector<std::uint8_t>>;

/** The largest picture converted directly, in pixels: larger ones go through libvips, which streams them. */
constexpr std::uint64_t LargestDirectPicture = 2ull * 1024 * 1024;

/** The largest source file read for a direct conversion. */
constexpr std::uint64_t LargestDirectFile = 32ull * 1024 * 1024;

} // namespace iview
