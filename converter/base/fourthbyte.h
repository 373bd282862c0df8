#pragma once

#include <cstdint>

namespace iview {

/**
 * Whether the fourth bytes of `count` pixels of 4 bytes differ anywhere. A 32-bit format whose header
 * declares no alpha (TGA without attribute bits, uncompressed BMP) leaves that byte to the writer: many store
 * alpha there, others one filler value. A byte that varies is kept as alpha, so that neither the colours it
 * hides nor the alpha are lost; one that is the same on every pixel says nothing, and the picture is opaque.
 */
inline bool fourthBytesVary(const unsigned char *pixels, std::uint64_t count)
{
    for (std::uint64_t i = 1; i < count; ++i)
        if (pixels[4 * i + 3] != pixels[3])
            return true;
    return false;
}

} // namespace iview
