#pragma once

#include "formats.h"

#include <vips/vips8>

#include <string>

namespace iview {

/**
 * Turns a decoded picture into one the target format holds and shows the same: turned upright when the target
 * keeps no orientation, flattened onto white when it keeps no transparency, grey or 1-bit for pgm and pbm,
 * scaled to fit 256 x 256 for ico. A large picture is turned through a scratch file in scratchFolder.
 */
vips::VImage prepareForTarget(vips::VImage picture, const TargetFormat &format,
                              const std::string &scratchFolder);

} // namespace iview
