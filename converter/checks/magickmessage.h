#pragma once

#include <string>
#include <string_view>

namespace iview {

/**
 * The reason in an error of libvips' magick loader, for one stderr line: without the empty "libMagick error:"
 * that the library leaves when it gives no reason, the loader's closing "unable to read file", the
 * descriptor path the file was reached through and the place in the library's sources. Never empty: "the
 * decoder gives no reason", as the other decoders' errors say, when nothing is left; a user reads the
 * decoder's words, never the name of the library behind it.
 */
std::string magickReason(std::string_view message);

} // namespace iview
