#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace iview {

/**
 * What is damaged in a BMP that ImageMagick would decode without a word: a pixel naming a colour past the
 * palette, a run or a delta that leaves its row or the picture, a colour mask of zero, rows past the end of
 * the file. Nothing when none of these is found; kinds it does not know (JPEG or PNG inside) are left to the
 * decoder. Reads the whole file, which the caller maps.
 */
std::optional<std::string> bmpDamage(const unsigned char *file, std::size_t size);

} // namespace iview
