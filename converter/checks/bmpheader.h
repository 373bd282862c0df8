#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace iview {

/** The fields of a BMP's file and info headers that the checks and readers go by, read once. */
struct BmpHeader
{
    std::uint32_t infoSize = 0; // 12 for OS/2 1.x, 16 to 64 for OS/2 2.x, 40 to 124 for Windows
    std::int64_t width = 0;     // as stored: zero or negative only in a damaged file
    std::int64_t height = 0;    // rows, whatever their order
    bool topDown = false;       // rows stored from the top (a negative height)
    std::uint32_t planes = 1;
    std::uint32_t bits = 0;           // per pixel
    std::uint32_t compression = 0;    // 0 for headers too short to hold it
    std::uint64_t pixelOffset = 0;    // where the first stored row starts
    std::uint32_t coloursUsed = 0;    // palette entries stored; 0 for all the depth allows
    std::int32_t xPixelsPerMetre = 0; // horizontal resolution, 0 or less when not given
    std::uint32_t colourSpace =
        0; // Windows 4 and 5: how the colours are described ('MBED', 'LINK': a profile)
    std::uint32_t paletteEntrySize = 4; // 3 in OS/2 1.x
};

/**
 * Reads the headers at the start of a BMP; fields its info header is too short to hold are zero. Nothing when
 * the bytes do not start with "BM" or end before the fields their info header says it holds.
 */
std::optional<BmpHeader> readBmpHeader(const unsigned char *file, std::size_t length);

} // namespace iview
