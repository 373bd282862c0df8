/*
 * Walks a GIF block by block, noting where the first frame ends and whether the trailer is
 * reached, and follows the LZW codes of the first few frames. gifFrames() steps over each frame's
 * sub-blocks before it hands their start to lzwDamage(), which therefore begins on a byte inside
 * the file. An early return keeps what was found so far and leaves the result marked as not whole.
 */
#include "checks/gifframes.h"

#include "base/byteorder.h"
#include "checks/gifblocks.h"

#include <algorithm>
#include <cstdint>

namespace iview {

namespace {

using namespace gif;

/**
 * Follows one frame's LZW codes, which start at the minimum code size byte. Every pixel is a root code or
 * made of root codes seen before, so checking each root code as it comes checks every pixel.
 */
std::string lzwDamage(const unsigned char *file, std::size_t size, std::size_t at, std::size_t colours)
{
    constexpr unsigned LargestWidth = 12;
    const unsigned minimum = file[at];
    if (minimum < 1 || minimum > 11)
        return "a frame's code size " + std::to_string(minimum) + " is not one GIF allows";
    // The two codes after the roots are reserved: a minimum of 2 gives roots 0 to 3, clear 4, end
    // 5 and a first table entry of 6.
    const int clear = 1 << minimum, end = clear + 1;
    SubBlockBits bits(file, size, at + 1);
    unsigned width = minimum + 1;
    int next = end + 1, previous = -1;
    for (;;) {
        const int code = bits.take(width);
        if (code < 0 || code == end)
            return {};
        if (code == clear) {
            width = minimum + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        // The code size can allow more roots than the table has colours: with a size of 3 and 4
        // colours, codes 4 to 7 name none.
        if (code < clear && static_cast<std::size_t>(code) >= colours)
            return "a pixel names colour " + std::to_string(code) + " of a table of " +
                   std::to_string(colours);
        // Each code after the first since a clear adds one entry. A code equal to next is valid,
        // as it names the entry being added by this very step, unless the table is already full at
        // 4096.
        if (previous >= 0) {
            if (code > next || (code == next && next >= (1 << LargestWidth)))
                return std::string("a frame's compressed pixels are damaged");
            if (next < (1 << LargestWidth))
                ++next;
            // Codes widen once next no longer fits: with a minimum of 2, the third code after a
            // clear brings next to 8, so the fourth is read with 4 bits. At 12 bits the width
            // stays put.
            if (next == (1 << width) && width < LargestWidth)
                ++width;
        } else if (code > end) {
            return std::string("a frame's compressed pixels are damaged");
        }
        previous = code;
    }
}

} // namespace

GifFrames gifFrames(const unsigned char *file, std::size_t size, std::size_t checkedFrames)
{
    GifFrames frames;
    if (size < HeaderLength)
        return frames;
    const std::size_t globalColours = colourTableLength(file[10]) / 3;
    std::size_t at = HeaderLength + colourTableLength(file[10]);
    while (at < size) {
        const unsigned char block = file[at++];
        if (block == Trailer) {
            frames.whole = true;
            return frames;
        }
        if (block == Extension) {
            if (at >= size || (at = afterSubBlocks(file, size, at + 1)) == 0)
                return frames;
        } else if (block == ImageDescriptor) {
            // Counted before its descriptor is checked, so a frame cut short still counts.
            ++frames.count;
            if (size - at < 9)
                return frames;
            if (frames.count == 1)
                frames.firstFrameCoversScreen = std::equal(file + at + 4, file + at + 8, file + 6) &&
                                                le16(file + at) == 0 && le16(file + at + 2) == 0;
            const std::size_t localColours = colourTableLength(file[at + 8]) / 3;
            at += 9 + 3 * localColours;
            // The minimum code size, then the compressed data.
            const std::size_t data = at;
            // A local table may carry the offset past the end of the file, which this test catches
            // before the code size byte is read.
            if (at >= size || (at = afterSubBlocks(file, size, at + 1)) == 0)
                return frames;
            // Without any table a decoder takes colours of its own choosing; nothing to check against.
            const std::size_t colours = localColours ? localColours : globalColours;
            if (frames.count <= checkedFrames && colours > 0 && frames.damage.empty())
                frames.damage = lzwDamage(file, size, data, colours);
            if (frames.count == 1)
                frames.firstFrameEnd = at;
        } else {
            return frames;
        }
    }
    return frames;
}

} // namespace iview
