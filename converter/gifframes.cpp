/*
 * Steps through a GIF block by block, using only the lengths stored in it, to count images and
 * find where the first one ends. Each step checks the remaining size before reading, and a
 * truncated or unknown block ends the walk with what was found so far.
 */
#include "gifframes.h"

namespace iview {

namespace {

constexpr std::size_t HeaderLength = 13;
constexpr unsigned char Extension = 0x21, ImageDescriptor = 0x2C, Trailer = 0x3B;

std::size_t colourTableLength(unsigned packed)
{
    // The top bit says a table is present, the low three bits its size: 0xF7 gives 3 << 8, or 768
    // bytes for 256 colours.
    return packed & 0x80 ? 3u << ((packed & 7) + 1) : 0;
}

/** The offset after a chain of data sub-blocks and its terminator, or 0 when the file ends first. */
std::size_t afterSubBlocks(const unsigned char *file, std::size_t size, std::size_t at)
{
    while (at < size) {
        const std::size_t length = file[at];
        ++at;
        if (length == 0)
            return at;
        // Subtracting cannot wrap, because at is at most size here.
        if (size - at < length)
            return 0;
        at += length;
    }
    return 0;
}

} // namespace

GifFrames gifFrames(const unsigned char *file, std::size_t size)
{
    GifFrames frames;
    if (size < HeaderLength)
        return frames;
    std::size_t at = HeaderLength + colourTableLength(file[10]);
    while (at < size) {
        const unsigned char block = file[at++];
        if (block == Trailer) {
            frames.whole = true;
            return frames;
        }
        if (block == Extension) {
            // The extra 1 skips the extension's label; 0 can mean failure because a real offset
            // lies past the header.
            if (at >= size || (at = afterSubBlocks(file, size, at + 1)) == 0)
                return frames;
        } else if (block == ImageDescriptor) {
            ++frames.count;
            if (size - at < 9)
                return frames;
            at += 9 + colourTableLength(file[at + 8]);
            // The minimum code size, then the compressed data.
            if (at >= size || (at = afterSubBlocks(file, size, at + 1)) == 0)
                return frames;
            if (frames.count == 1)
                frames.firstFrameEnd = at;
        } else {
            return frames;
        }
    }
    return frames;
}

} // namespace iview
