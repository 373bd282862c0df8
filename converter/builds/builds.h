#pragma once

#include "formats.h"

#include <cstddef>

namespace iview {

/**
 * Whether the fast build (on the single-library libvips) serves a conversion from a source with these leading
 * bytes to the target; otherwise the companion on Debian's libvips does. Bytes that name no allowed kind stay
 * with the fast build, which refuses them as the companion would. Judged by content alone, without libvips.
 */
bool fastBuildServes(const unsigned char *head, std::size_t length, Target target);

/**
 * Whether the whole file is a picture of inks (a CMYK TIFF or JPEG), which the companion serves whatever the
 * target: turning inks into light goes through a colour profile, and the two builds' libvips fall back on
 * profiles of their own and convert with other releases of the colour library, so the same file came out up
 * to 22 levels apart, and as a 16-bit PNG from one build and an 8-bit one from the other.
 */
bool holdsInks(const unsigned char *file, std::size_t size);

} // namespace iview
