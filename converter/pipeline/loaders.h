#pragma once

#include "pipeline/source.h"

#include <vips/vips8>

#include <cstddef>
#include <string>

namespace iview {

/**
 * Decodes the header of an opened SOURCE of a known kind with the one decoder its kind allows (the
 * converter's own readers decode the whole picture), after the checks that kind needs; every frame when asked
 * and they fit together. Fills in what the opened source keeps for libvips (bytes, frames). Throws Failure or
 * VError.
 */
vips::VImage loadPicture(const std::string &path, OpenedSource &opened, const unsigned char *head,
                         std::size_t headLength, bool allFrames);

} // namespace iview
