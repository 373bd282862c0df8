#pragma once

#include "formats.h"

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <string>

namespace iview {

/** The shape of a picture as written: what reading the file again must give. */
struct WrittenShape
{
    int width = 0;
    int frameHeight = 0; ///< the height of one frame
    int frames = 1;
    bool alpha = false;
    std::uint64_t rawBytes = 0; ///< for a headerless file, its exact size

    /** The shape of the prepared picture a saver was given. */
    static WrittenShape of(const vips::VImage &picture);
};

/**
 * Why the file at path, just written in format, does not decode strictly (a warning counts) to a picture of
 * that shape; nothing when it does. Only the alpha of the bands is compared: a format may store grey as
 * colour or add an alpha, but never lose one.
 */
std::optional<std::string> readBackProblem(const std::string &path, const TargetFormat &format,
                                           const WrittenShape &shape, std::uint64_t pixelCap);

} // namespace iview
