#pragma once

#include <string>
#include <string_view>

namespace iview {

/**
 * The reason in an error of libvips' magick loader, for one stderr line: without the empty "libMagick error:"
 * that ImageMagick leaves when it gives no reason, the loader's closing "unable to read file", the
 * descriptor path the file was reached through and the place in ImageMagick's sources. Never empty.
 */
std::string magickReason(std::string_view message);

} // namespace iview
