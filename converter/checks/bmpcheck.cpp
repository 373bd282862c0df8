/*
 * Looks through a BMP held in memory for damage and returns a message for the first it finds.
 * bmpDamage takes the header's values into a Layout, works out how many palette colours the file
 * really holds, and passes both to checkUncompressed or checkRunLength, which walk the pixel data
 * without decoding it into a picture. No message means that nothing was found or that the layout
 * is one not checked here.
 */
#include "checks/bmpcheck.h"

#include "base/byteorder.h"
#include "checks/bmpheader.h"

#include <cstdint>
#include <string_view>

namespace iview {

namespace {

constexpr std::uint32_t Uncompressed = 0, RunLength8 = 1, RunLength4 = 2, BitFields = 3, AlphaBitFields = 6;

struct Layout
{
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, whatever their order
    std::uint32_t bits = 0;
    std::uint32_t compression = Uncompressed;
    // Stays 0 above 8 bits, where pixels name no palette entry and nothing reads it.
    std::uint64_t colours = 0; // palette entries a pixel may name
    std::uint64_t pixelOffset = 0;
};

std::string outside(std::uint64_t index, std::uint64_t colours)
{
    return "a pixel names colour " + std::to_string(index) + " of a palette of " + std::to_string(colours);
}

// Relies on bmpDamage for a width, height and bit count above zero, which make the stride at least
// 4 and the division possible.
std::optional<std::string> checkUncompressed(const unsigned char *file, std::size_t size, const Layout &bmp)
{
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16
    // bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(bmp.width) * bmp.bits + 31) / 32 * 4;
    // The offset is tested first because the unsigned subtraction would wrap. Dividing the bytes
    // left by the stride avoids a product of height and stride that could overflow.
    if (bmp.pixelOffset > size || (size - bmp.pixelOffset) / stride < static_cast<std::uint64_t>(bmp.height))
        return "the file ends before its last row";
    if (bmp.bits > 8)
        return std::nullopt;
    const unsigned perByte = 8 / bmp.bits, mask = (1u << bmp.bits) - 1;
    for (std::int64_t row = 0; row < bmp.height; ++row) {
        const unsigned char *pixels = file + bmp.pixelOffset + static_cast<std::uint64_t>(row) * stride;
        for (std::int64_t x = 0; x < bmp.width; ++x) {
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0. Padding at the end of a row is never looked at.
            const unsigned shift = 8 - bmp.bits * (1 + static_cast<unsigned>(x % perByte));
            const unsigned index = (pixels[x / perByte] >> shift) & mask;
            if (index >= bmp.colours)
                return outside(index, bmp.colours);
        }
    }
    return std::nullopt;
}

// Follows the position (x, y) that a decoder would have, y counting rows in stored order. Pixels
// that the runs skip are not checked, and the picture may end before all rows are filled.
std::optional<std::string> checkRunLength(const unsigned char *file, std::size_t size, const Layout &bmp)
{
    // Rows after the last one: said as the converter's own readers say it of TGA and PCX.
    constexpr std::string_view pastThePicture = "a run reaches past the end of the picture";
    const bool nibbles = bmp.compression == RunLength4;
    std::size_t at = bmp.pixelOffset;
    std::int64_t x = 0, y = 0;
    const auto indexesFit = [&](unsigned value) {
        return nibbles ? (value >> 4) < bmp.colours && (value & 15) < bmp.colours : value < bmp.colours;
    };
    // Also covers a pixel offset beyond the file: the loop is not entered, and the message at the
    // end is returned.
    while (at + 2 <= size) {
        const unsigned count = file[at], value = file[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= bmp.height)
                return std::string(pastThePicture);
            // A run never wraps to the next row. x may equal the width, as only a row mark or a
            // move changes y.
            if (x + count > bmp.width)
                return std::string("a run is longer than its row");
            // A 4-bit run alternates the two halves of its byte, so a run of one pixel draws just
            // the high half. With 4 colours, the bytes 01 3F pass because only colour 3 is drawn.
            if (!indexesFit(count > 1 || !nibbles ? value : value & 0xF0))
                return outside(nibbles ? value >> 4 : value, bmp.colours);
            x += count;
            continue;
        }
        if (value == 0) { // end of the row
            x = 0;
            // y may reach the height here without complaint, since the last row can have its own
            // end mark before that of the picture. Only pixels after it are refused.
            ++y;
        } else if (value == 1) { // end of the picture
            return std::nullopt;
        } else if (value == 2) { // move right and up
            if (at + 2 > size)
                break;
            x += file[at];
            y += file[at + 1];
            at += 2;
            // Just below the last row is allowed at x = 0, the same position that an end mark on
            // the last row leaves.
            if (x > bmp.width || y > bmp.height || (y == bmp.height && x > 0))
                return std::string("a move leaves the picture");
        } else { // value pixels stored as they are, padded to two bytes
            const std::size_t length = nibbles ? (value + 1) / 2 : value;
            if (y >= bmp.height)
                return std::string(pastThePicture);
            if (x + value > bmp.width)
                return std::string("a run is longer than its row");
            // Must precede the loop below, which reads these bytes. This break, like the one for a
            // cut-off move, leads to the message about missing runs.
            if (at + length > size)
                break;
            for (unsigned i = 0; i < value; ++i) {
                const unsigned index = nibbles ? (file[at + i / 2] >> (i % 2 ? 0 : 4)) & 15 : file[at + i];
                if (index >= bmp.colours)
                    return outside(index, bmp.colours);
            }
            x += value;
            // Five 4-bit pixels take 3 bytes and at moves by 4. If the padding byte is missing, at
            // lands past the size and the loop ends.
            at += (length + 1) / 2 * 2;
        }
    }
    return std::string("the runs end before the end-of-picture mark");
}

} // namespace

std::optional<std::string> bmpDamage(const unsigned char *file, std::size_t size)
{
    // A header that cannot be read, or of a size not handled here, gives no message: it is left
    // unjudged.
    const auto header = readBmpHeader(file, size);
    // OS/2 2.x headers shorter than Windows' reach this check rewritten as Windows'.
    if (!header || (header->infoSize != 12 && header->infoSize < 40))
        return std::nullopt;
    const std::uint32_t infoSize = header->infoSize;
    Layout bmp;
    bmp.pixelOffset = header->pixelOffset;
    bmp.width = header->width;
    bmp.height = header->height;
    bmp.bits = header->bits;
    bmp.compression = header->compression;
    const std::uint64_t paletteEntrySize = header->paletteEntrySize, coloursUsed = header->coloursUsed;
    // From here on both are positive, which the casts to unsigned in checkUncompressed need.
    if (bmp.width <= 0 || bmp.height <= 0)
        return "the size " + std::to_string(bmp.width) + " x " + std::to_string(bmp.height) +
               " is not a picture";

    const bool maskedBits = bmp.bits == 16 || bmp.bits == 32;
    if ((bmp.compression == BitFields || bmp.compression == AlphaBitFields) && maskedBits) {
        // The masks follow a 40-byte header; longer headers hold them.
        if (size < 14 + 40 + 12)
            return std::string("the file ends inside its colour masks");
        // The masks start at byte 54 in either case, so one read serves both. The size test above
        // keeps the twelve bytes inside the file.
        for (int i = 0; i < 3; ++i)
            if (le32(file + 14 + 40 + 4 * i) == 0)
                return std::string("a colour mask is zero");
        return checkUncompressed(file, size, bmp);
    }
    if (bmp.bits <= 8) {
        if (bmp.bits != 1 && bmp.bits != 4 && bmp.bits != 8)
            return std::nullopt;
        const std::uint64_t full = 1ull << bmp.bits;
        // A count of 0, or one no smaller than the bit depth allows, means the full palette: at 8
        // bits, 16 gives 16, while 0 and 300 give 256.
        bmp.colours = coloursUsed > 0 && coloursUsed < full ? coloursUsed : full;
        const std::uint64_t paletteStart = 14ull + infoSize;
        // Only entries that fit between the header and the pixels count: offset 118 with a 40-byte
        // header and 4-byte entries leaves (118 - 54) / 4 = 16. With no room the count is 0, and
        // the first pixel checked is reported.
        const std::uint64_t stored =
            bmp.pixelOffset > paletteStart ? (bmp.pixelOffset - paletteStart) / paletteEntrySize : 0;
        if (stored < bmp.colours)
            bmp.colours = stored;
    }
    if (bmp.compression == Uncompressed)
        return checkUncompressed(file, size, bmp);
    // Each run-length form is walked only at its own bit depth; any other pairing is left
    // unjudged.
    if ((bmp.compression == RunLength8 && bmp.bits == 8) || (bmp.compression == RunLength4 && bmp.bits == 4))
        return checkRunLength(file, size, bmp);
    return std::nullopt;
}

} // namespace iview
