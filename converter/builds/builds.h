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

} // namespace iview
