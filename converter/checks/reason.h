#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace iview {

/** The longest reason the converter prints; a caller shows it on one line of its report. */
constexpr std::size_t ReasonLimit = 200;

/**
 * What a library's error or warning text says, in a user's words: on one line, without the names of the
 * library's functions in front ("tiff2vips: ", "TIFFReadDirectory: "), the first line that names a specific
 * cause alone (so repeats go too), at most ReasonLimit characters. The fallback when the text names no cause.
 */
std::string readableReason(std::string_view message, std::string_view fallback);

/**
 * A reason on one line of at most ReasonLimit characters, whatever was put in front of a library's words;
 * the file it is said of is never cut.
 */
std::string cappedReason(std::string reason);

} // namespace iview
