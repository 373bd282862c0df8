/*
 * Walks a GIF block by block and turns its images into a composed animation. The values of a
 * graphic control extension are held until the next image, whose LZW data becomes colour indices
 * and then RGBA pixels in display order, which Composer lays onto the screen. Success comes only
 * at the trailer and with at least one frame; the other ways out return a message and drop the
 * frames composed so far. The position moves on by the chain of sub-blocks, not by how far the LZW
 * decoder read.
 */
#include "readers/gifanimation.h"

#include "base/byteorder.h"
#include "checks/gifblocks.h"

#include <algorithm>

namespace iview {

namespace {

using namespace gif;

/** What a graphic control extension says of the frame after it. */
struct FrameControl
{
    Dispose dispose = Dispose::None;
    int delay = 0; // milliseconds
    // Stays -1 when no colour is transparent, which no index can equal.
    int transparent = -1;
};

/** The colour indices of one frame's LZW data, which starts at its minimum code size, or its damage. */
std::variant<std::vector<unsigned char>, std::string> lzwIndices(const unsigned char *file, std::size_t size,
                                                                 std::size_t at, std::size_t pixels)
{
    constexpr int Codes = 4096;
    const unsigned minimum = file[at];
    // A minimum of 11 makes the first codes 12 bits wide, the widest that the tables of 4096
    // entries can hold.
    if (minimum < 1 || minimum > 11)
        return "a frame's code size " + std::to_string(minimum) + " is not one GIF allows";
    // The two codes after the plain indices are reserved, so new entries start at end + 1. With a
    // minimum of 2, clear is 4, end is 5, the first entry is 6 and codes start 3 bits wide.
    const int clear = 1 << minimum, end = clear + 1;
    // Each code's last index, its prefix code and its length.
    std::vector<std::uint16_t> prefix(Codes), length(Codes);
    std::vector<unsigned char> last(Codes), first(Codes);
    for (int code = 0; code < clear; ++code) {
        last[code] = first[code] = static_cast<unsigned char>(code);
        length[code] = 1;
    }
    std::vector<unsigned char> out(pixels);
    std::size_t written = 0;
    SubBlockBits bits(file, size, at + 1);
    unsigned width = minimum + 1;
    int next = end + 1, previous = -1;
    const std::string damaged = "a frame's compressed pixels are damaged";
    // Stops as soon as the frame is full, so an end code is not required and data after the last
    // pixel is ignored.
    while (written < pixels) {
        const int code = bits.take(width);
        if (code < 0 || code == end)
            break;
        // Old entries are not wiped: resetting next is enough, because codes from next upwards are
        // refused or defined anew before they are used.
        if (code == clear) {
            width = minimum + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        int emitted = code;
        // The first code after a clear has no predecessor to extend, so it adds no entry and must
        // be a plain index.
        if (previous < 0) {
            if (code > end)
                return damaged;
        } else if (code < next || (code == next && next < Codes)) {
            // The new entry is the previous string plus the first index of the current one. A code
            // equal to next names the entry being made, whose last index is then the previous
            // string's own first. With a minimum of 2, codes 1 and 6 give index 1, then 1 1. Once
            // 4096 entries exist the table stays as it is until a clear.
            if (next < Codes) {
                const int source = code < next ? code : previous;
                prefix[next] = static_cast<std::uint16_t>(previous);
                first[next] = first[previous];
                last[next] = first[source];
                length[next] = static_cast<std::uint16_t>(length[previous] + 1);
                ++next;
                // Codes widen as soon as the next entry would not fit: from 3 to 4 bits when next
                // reaches 8. At 12 bits they stay.
                if (next == (1 << width) && width < 12)
                    ++width;
            }
        } else {
            return damaged;
        }
        // The code's indices, written from its end back to its first.
        const std::size_t count = length[emitted];
        // The last string may run past the frame. Its surplus indices are not stored, but the
        // chain is still followed through them, as it is walked backwards and they come first.
        for (std::size_t i = count; i-- > 0;) {
            if (written + i < pixels)
                out[written + i] = last[emitted];
            emitted = prefix[emitted];
        }
        written += count;
        previous = code;
    }
    if (written < pixels)
        return std::string("a frame's data ends before its last pixel");
    return out;
}

/** The rows of a frame in the order an interlaced frame stores them. */
std::vector<std::uint32_t> storedRows(std::uint32_t height, bool interlaced)
{
    std::vector<std::uint32_t> rows;
    if (!interlaced) {
        for (std::uint32_t y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // First row and step of each pass. A height of 10 gives the order 0, 8, 4, 2, 6, 1, 3, 5, 7,
    // 9.
    constexpr std::uint32_t Passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (const auto &pass : Passes)
        for (std::uint32_t y = pass[0]; y < height; y += pass[1])
            rows.push_back(y);
    return rows;
}

// Expects data at the block's length byte, with at least four bytes after it. The flags byte 0x09
// means disposal 2 with a transparent colour, and a delay stored as 10 hundredths becomes 100
// milliseconds.
FrameControl frameControl(const unsigned char *data)
{
    FrameControl control;
    const unsigned disposal = (data[1] >> 2) & 7;
    control.dispose = disposal == 2 ? Dispose::Background : disposal == 3 ? Dispose::Previous : Dispose::None;
    control.delay = (data[2] | data[3] << 8) * 10;
    if (data[1] & 1)
        control.transparent = data[4];
    return control;
}

} // namespace

AnimationRead decodeGifAnimation(const unsigned char *file, std::size_t size, std::uint64_t maxFramePixels)
{
    const std::string cut = "the file ends before its trailer";
    if (size < HeaderLength)
        return cut;
    const std::uint32_t width = file[6] | file[7] << 8, height = file[8] | file[9] << 8;
    const std::size_t globalLength = colourTableLength(file[10]);
    if (size - HeaderLength < globalLength)
        return cut;
    const unsigned char *global = file + HeaderLength;
    std::size_t at = HeaderLength + globalLength;
    Composer composer(width, height, false);
    FrameControl control;
    int loop = 1; // without the looping extension, once
    while (at < size) {
        const unsigned char block = file[at++];
        if (block == Trailer) {
            Animation animation = std::move(composer).finish(loop);
            if (animation.frames == 0)
                return std::string("the GIF holds no frame");
            return animation;
        }
        if (block == Extension) {
            if (at >= size)
                return cut;
            const unsigned char label = file[at];
            const std::size_t data = at + 1;
            // A result of 0 means the chain of sub-blocks does not end inside the file. Checking
            // it first lets the tests below read the extension's bytes.
            if ((at = afterSubBlocks(file, size, data)) == 0)
                return cut;
            if (label == GraphicControl && file[data] >= 4)
                control = frameControl(file + data);
            // The 17 bytes are the length byte, the 11 of the name, a second length byte, its
            // three bytes of data and the closing zero.
            if (label == Application && file[data] == 11 && at - data >= 17 &&
                std::string_view(reinterpret_cast<const char *>(file + data + 1), 11) == "NETSCAPE2.0" &&
                file[data + 12] >= 3 && file[data + 13] == 1)
                loop = file[data + 14] | file[data + 15] << 8;
            continue;
        }
        if (block != ImageDescriptor)
            return std::string("a block of an unknown kind follows the frames");
        if (size - at < 9)
            return cut;
        const FrameArea area{le16(file + at), le16(file + at + 2), le16(file + at + 4), le16(file + at + 6)};
        const unsigned packed = file[at + 8];
        const std::size_t localLength = colourTableLength(packed);
        at += 9;
        // The extra byte is the minimum code size, which lzwIndices reads without a check of its
        // own.
        if (size - at < localLength + 1)
            return cut;
        const unsigned char *table = localLength ? file + at : global;
        const std::size_t colours = (localLength ? localLength : globalLength) / 3;
        at += localLength;
        // A frame may reach past the screen, where it is not seen, but never hold more pixels than it.
        const std::uint64_t pixels = std::uint64_t{area.width} * area.height;
        // Compared before any memory for the frame's indices or pixels is set aside.
        if (pixels > std::min(maxFramePixels, std::uint64_t{width} * height))
            return "a frame of " + std::to_string(area.width) + " x " + std::to_string(area.height) +
                   " pixels is larger than the screen of " + std::to_string(width) + " x " +
                   std::to_string(height);
        // A frame of no pixels needs no colours; it draws nothing but still counts as a frame with
        // its delay.
        if (colours == 0 && pixels > 0)
            return std::string("a frame has no colour table");
        // Keeps the place of the code size for lzwIndices, as at now jumps behind the frame's
        // data.
        const std::size_t data = at;
        if ((at = afterSubBlocks(file, size, at + 1)) == 0)
            return cut;
        auto decoded = lzwIndices(file, size, data, static_cast<std::size_t>(pixels));
        if (auto *problem = std::get_if<std::string>(&decoded))
            return *problem;
        const auto &indices = std::get<std::vector<unsigned char>>(decoded);
        std::vector<std::uint16_t> rgba(static_cast<std::size_t>(pixels) * 4);
        const std::vector<std::uint32_t> rows = storedRows(area.height, packed & 0x40);
        for (std::uint32_t stored = 0; stored < area.height; ++stored)
            for (std::uint32_t x = 0; x < area.width; ++x) {
                const unsigned index = indices[std::size_t{stored} * area.width + x];
                // Tested before transparency, so a transparent index outside the table is an error
                // too.
                if (index >= colours)
                    return "a pixel names colour " + std::to_string(index) + " of a table of " +
                           std::to_string(colours);
                if (static_cast<int>(index) == control.transparent)
                    continue; // transparent black, which blending over leaves unseen
                // Indices come in stored order; rows turns the stored row into the one it is shown
                // on.
                std::uint16_t *pixel = &rgba[(std::size_t{rows[stored]} * area.width + x) * 4];
                for (int channel = 0; channel < 3; ++channel)
                    pixel[channel] = table[index * 3 + channel];
                pixel[3] = 255;
            }
        composer.show(area, rgba, Blend::Over, control.dispose, control.delay);
        // A graphic control extension holds for one frame only, so the next starts from the
        // defaults.
        control = {};
    }
    // Reached when the blocks run out without a trailer, even if all frames before were whole.
    return cut;
}

} // namespace iview
