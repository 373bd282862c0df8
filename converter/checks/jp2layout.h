#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace iview {

/**
 * Why a JPEG 2000 file (a JP2 container or a bare codestream) is refused before the decoder reads it, or
 * nothing. A picture whose origin lies at an offset in its reference grid (the SIZ marker's XOsiz or YOsiz
 * not 0) is refused: the JPEG 2000 loader of Debian's libvips places such pictures wrongly, leaving rows it
 * never fills, so the same file came out with other bytes on every run. What cannot be read here is left to
 * the decoder to judge.
 */
std::optional<std::string> jpeg2000Refusal(const unsigned char *file, std::size_t size);

} // namespace iview
