#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace iview {

/**
 * What is damaged in a PCX that ImageMagick would decode without a word: rows shorter than the picture's
 * width, a depth and plane count the format does not define, runs past the end of the picture, pixels cut
 * short, a 256-colour picture without its palette. Nothing when none of these is found. Reads the whole file,
 * which the caller maps.
 */
std::optional<std::string> pcxDamage(const unsigned char *file, std::size_t size);

} // namespace iview
