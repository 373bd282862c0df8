#pragma once

#include "formats.h"

#include <vips/vips8>

namespace iview {

/**
 * Turns a decoded picture into one the target format holds and shows the same: turned upright when the target
 * keeps no orientation, flattened onto white when it keeps no transparency, grey or 1-bit for pgm and pbm,
 * scaled to fit 256 x 256 for ico.
 */
vips::VImage prepareForTarget(vips::VImage picture, const TargetFormat &format);

} // namespace iview
