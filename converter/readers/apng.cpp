/*
 * Walks the chunks of a PNG to tell whether it is animated, to strip the animation, or to decode
 * its frames. To decode, each frame is rebuilt as a small PNG of its own, with a patched header,
 * the shared palette and transparency chunks and its joined data; the caller's decoder turns that
 * into pixels, which the composer lays onto the canvas. Only decodeApng() checks CRCs and sequence
 * numbers. It hands problems with the file back as text instead of throwing.
 */
#include "readers/apng.h"

#include "base/byteorder.h"

#include <array>
#include <cstring>
#include <string_view>

namespace iview {

namespace {

constexpr std::size_t ChunkOverhead = 12; // length, type and CRC

std::uint32_t crc32(const unsigned char *bytes, std::size_t length)
{
    // Built once, at the first call: entry n is what eight single-bit steps make of the byte n, so
    // the loop below can take a whole byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    // PNG starts the register with all bits set and inverts it at the end. The four bytes "IEND"
    // alone give AE426082, the CRC that closes an ordinary PNG.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A view into the file's bytes: nothing is copied, so the file must stay in memory as long as the
// chunk is used.
struct Chunk
{
    std::string_view type;
    const unsigned char *data = nullptr;
    std::uint32_t length = 0;
    const unsigned char *start = nullptr; // the chunk's first byte, its length
};

/** The chunks of a PNG one after another; stops at the end of the file or at a chunk cut short. */
class Chunks
{
public:
    Chunks(const unsigned char *file, std::size_t size) : m_file(file), m_size(size) {}

    bool hasSignature() const
    {
        return m_size >= sizeof PngSignature && std::memcmp(m_file, PngSignature, 8) == 0;
    }

    /** The next chunk, or nothing at the end or when it is cut short (then cut() says so). */
    std::optional<Chunk> next()
    {
        if (m_at >= m_size)
            return std::nullopt;
        // The first test makes sure the length can be read and the second subtraction cannot wrap.
        // Comparing what is left, instead of adding the length to m_at, keeps a huge length from
        // overflowing: with 20 bytes left, a chunk may hold at most 8 bytes of data.
        if (m_size - m_at < ChunkOverhead || m_size - m_at - ChunkOverhead < be32(m_file + m_at)) {
            m_cut = true;
            return std::nullopt;
        }
        Chunk chunk{std::string_view(reinterpret_cast<const char *>(m_file + m_at + 4), 4), m_file + m_at + 8,
                    be32(m_file + m_at), m_file + m_at};
        m_at += ChunkOverhead + chunk.length;
        return chunk;
    }

    bool cut() const { return m_cut; }

private:
    const unsigned char *m_file;
    std::size_t m_size;
    // Starts behind the signature. In a file shorter than that, next() finds nothing at once and
    // does not count it as cut.
    std::size_t m_at = sizeof PngSignature;
    bool m_cut = false;
};

// The CRC covers the type and the data but not the length. Its four bytes are sure to lie within
// the file, because next() gives out whole chunks only.
bool crcHolds(const Chunk &chunk)
{
    return crc32(chunk.start + 4, chunk.length + 4) == be32(chunk.data + chunk.length);
}

void putChunk(std::vector<unsigned char> &out, const char *type, const unsigned char *data,
              std::size_t length)
{
    appendBe32(out, static_cast<std::uint32_t>(length));
    // An index, not a pointer: the inserts below may move the buffer.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    appendBe32(out, crc32(out.data() + start, length + 4));
}

/** One frame of the animation as its frame control chunk describes it, and its data. */
struct Frame
{
    FrameArea area;
    Dispose dispose = Dispose::None;
    Blend blend = Blend::Source;
    int delay = 0;
    std::vector<unsigned char> data; // the zlib stream of its IDAT or fdAT chunks
};

/** Whether frames of width x height pixels hold more than maxPixels together. */
bool exceedsMaxPixels(std::uint32_t width, std::uint32_t height, std::uint32_t frames,
                      std::uint64_t maxPixels)
{
    // Dividing the cap avoids a product of three numbers that may not fit 64 bits. With a cap of
    // 100000000 and 120 frames, each may have 833333 pixels, so 1000 x 1000 is too much. frames
    // must not be 0.
    return std::uint64_t{width} * height > maxPixels / frames;
}

} // namespace

std::optional<ApngLayout> apngLayout(const unsigned char *file, std::size_t size)
{
    Chunks chunks(file, size);
    if (!chunks.hasSignature())
        return std::nullopt;
    std::optional<ApngLayout> layout;
    while (const auto chunk = chunks.next()) {
        // Only what stands before the pixels counts. A frame control chunk there, after the
        // animation control, makes the still picture the first frame; without one, the still
        // picture is no part of the animation.
        if (chunk->type == "IDAT" || chunk->type == "IEND")
            break;
        if (chunk->type == "acTL" && chunk->length >= 8 && !layout)
            layout = ApngLayout{be32(chunk->data), false};
        else if (chunk->type == "fcTL" && layout)
            layout->defaultIsFirstFrame = true;
    }
    return layout;
}

// Drops the three animation chunk types and copies the others whole, their CRCs included, so none
// has to be computed anew.
std::vector<unsigned char> withoutAnimation(const unsigned char *file, std::size_t size)
{
    std::vector<unsigned char> still(file, file + std::min(size, sizeof PngSignature));
    Chunks chunks(file, size);
    std::size_t copied = still.size();
    while (const auto chunk = chunks.next()) {
        // Moves on for dropped chunks too, so that the tail copied below starts after the last
        // whole chunk, whatever its type. The 4 is the CRC.
        copied = static_cast<std::size_t>(chunk->data - file) + chunk->length + 4;
        if (chunk->type != "acTL" && chunk->type != "fcTL" && chunk->type != "fdAT")
            still.insert(still.end(), chunk->start, file + copied);
    }
    // What follows unread (a chunk cut short) stays, for the decoder to judge.
    still.insert(still.end(), file + copied, file + size);
    return still;
}

AnimationRead decodeApng(const unsigned char *file, std::size_t size, std::size_t wanted,
                         std::uint64_t maxPixels, const PngFrameDecoder &decodeFrame)
{
    Chunks chunks(file, size);
    if (!chunks.hasSignature())
        return std::string("the PNG signature is missing");
    std::vector<unsigned char> header, shared; // IHDR's data; PLTE and tRNS as whole chunks
    // sequence is the number expected next; frame control and frame data chunks share the one
    // count.
    std::uint32_t width = 0, height = 0, counted = 0, plays = 0, sequence = 0;
    bool controlled = false, pixelsSeen = false;
    std::optional<Composer> composer;
    std::optional<Frame> frame;
    std::size_t shown = 0;

    // Decodes the open frame and lays it onto the canvas.
    const auto showFrame = [&]() -> std::optional<std::string> {
        if (frame->data.empty())
            return "frame " + std::to_string(shown + 1) + " has no pixels";
        std::vector<unsigned char> png(std::begin(PngSignature), std::end(PngSignature));
        // Bit depth, colour type and the rest stay as in the file; only the two sizes, the first
        // eight bytes, become the frame's. They are big-endian: a width of 300 is written as 0, 0,
        // 1, 44.
        std::vector<unsigned char> frameHeader = header;
        for (int i = 0; i < 4; ++i) {
            frameHeader[i] = static_cast<unsigned char>(frame->area.width >> (24 - 8 * i));
            frameHeader[4 + i] = static_cast<unsigned char>(frame->area.height >> (24 - 8 * i));
        }
        putChunk(png, "IHDR", frameHeader.data(), frameHeader.size());
        // Palette and transparency must come before the pixel data, and go in unchanged with the
        // CRCs they had.
        png.insert(png.end(), shared.begin(), shared.end());
        // A zlib stream may be split between chunks at any byte, so all the pieces joined make one
        // valid IDAT.
        putChunk(png, "IDAT", frame->data.data(), frame->data.size());
        putChunk(png, "IEND", nullptr, 0);
        auto decoded = decodeFrame(png, frame->area.width, frame->area.height);
        if (auto *problem = std::get_if<std::string>(&decoded))
            return "frame " + std::to_string(shown + 1) + ": " + *problem;
        const auto &rgba = std::get<std::vector<std::uint16_t>>(decoded);
        // Four samples a pixel: a frame of 10 x 5 must give 200.
        if (rgba.size() != std::size_t{frame->area.width} * frame->area.height * 4)
            return "frame " + std::to_string(shown + 1) + " does not decode to its size";
        // A first frame cannot go back to a canvas before it: it is cleared instead.
        const Dispose dispose =
            shown == 0 && frame->dispose == Dispose::Previous ? Dispose::Background : frame->dispose;
        composer->show(frame->area, rgba, frame->blend, dispose, frame->delay);
        ++shown;
        // With no frame left open, the next control chunk or IEND cannot show this one twice.
        frame.reset();
        return std::nullopt;
    };

    while (const auto chunk = chunks.next()) {
        if (!crcHolds(*chunk))
            return "the " + std::string(chunk->type) + " chunk fails its CRC check";
        const std::string_view type = chunk->type;
        const unsigned char *data = chunk->data;
        // header is filled by IHDR alone, so while it is empty no other chunk is accepted.
        if (header.empty() && type != "IHDR")
            return std::string("the PNG does not begin with its header");
        if (type == "IHDR") {
            if (chunk->length != 13 || !header.empty())
                return std::string("the PNG header is damaged");
            header.assign(data, data + 13);
            width = be32(data);
            height = be32(data + 4);
            if (width == 0 || height == 0)
                return std::string("the PNG header gives no size");
        } else if ((type == "PLTE" || type == "tRNS") && !pixelsSeen) {
            shared.insert(shared.end(), chunk->start, data + chunk->length + 4);
        } else if (type == "acTL") {
            if (chunk->length != 8 || controlled || pixelsSeen)
                return std::string("the animation control chunk is damaged or out of place");
            controlled = true;
            counted = be32(data);
            plays = be32(data + 4);
            if (counted == 0)
                return std::string("the animation counts no frames");
            // The cap is held against all counted frames at full canvas size, even when fewer are
            // wanted, and before the composer is made. The test for 0 above must come first, as
            // the count is a divisor.
            if (exceedsMaxPixels(width, height, counted, maxPixels))
                return "the animation's " + std::to_string(counted) + " frames of " + std::to_string(width) +
                       " x " + std::to_string(height) + " pixels are over the pixel cap";
            // Byte 8 of the header is the bit depth. The composer is made together with
            // controlled, which a frame control chunk requires, so an open frame can rely on it.
            composer.emplace(width, height, header[8] == 16);
        } else if (type == "fcTL") {
            if (!controlled || chunk->length != 26)
                return std::string("a frame control chunk is damaged or out of place");
            // The frame before is whole: shown, it may be the last one wanted, and nothing after it is
            // judged.
            if (frame) {
                if (auto problem = showFrame())
                    return *problem;
                if (shown == wanted)
                    return std::move(*composer).finish(static_cast<int>(plays));
            }
            // The comparison already moves sequence on, so the message takes 1 off to name the
            // number expected.
            if (be32(data) != sequence++)
                return "a frame control chunk's sequence number is " + std::to_string(be32(data)) + ", not " +
                       std::to_string(sequence - 1);
            if (shown >= counted)
                return "the file holds more frames than the " + std::to_string(counted) +
                       " its animation counts";
            Frame next;
            // The chunk gives the size at bytes 4 and 8 and the offsets at 12 and 16; the area
            // takes the offsets first.
            next.area = {be32(data + 12), be32(data + 16), be32(data + 4), be32(data + 8)};
            const FrameArea &area = next.area;
            // left is tested before it is subtracted, so the difference cannot wrap, while left +
            // width could. On a canvas 100 wide, a frame at 60 may be 40 wide at most.
            if (area.width == 0 || area.height == 0 || area.left > width || area.width > width - area.left ||
                area.top > height || area.height > height - area.top)
                return "frame " + std::to_string(shown + 1) + " lies outside the canvas";
            // A frame opened before IDAT takes its pixels from there, and those have the size of
            // the canvas.
            if (!pixelsSeen && (area.left || area.top || area.width != width || area.height != height))
                return std::string("the first frame does not cover the canvas");
            // The delay is a fraction of a second, turned into milliseconds and rounded to the
            // nearest: 1/30 gives (1000 + 15) / 30 = 33. A denominator of 0 stands for 100, so 5/0
            // gives 50.
            const unsigned delayNumerator = data[20] << 8 | data[21];
            const unsigned delayDenominator = (data[22] << 8 | data[23]) ? (data[22] << 8 | data[23]) : 100;
            next.delay = static_cast<int>((delayNumerator * 1000u + delayDenominator / 2) / delayDenominator);
            if (data[24] > 2 || data[25] > 1)
                return "frame " + std::to_string(shown + 1) + " names an unknown dispose or blend operation";
            next.dispose = data[24] == 0   ? Dispose::None
                           : data[24] == 1 ? Dispose::Background
                                           : Dispose::Previous;
            next.blend = data[25] ? Blend::Over : Blend::Source;
            frame = std::move(next);
        } else if (type == "IDAT") {
            pixelsSeen = true;
            // With no frame open, IDAT is a still picture outside the animation, and its data is
            // skipped.
            if (frame && shown == 0)
                frame->data.insert(frame->data.end(), data, data + chunk->length);
        } else if (type == "fdAT") {
            if (chunk->length < 4 || !frame || !pixelsSeen)
                return std::string("a frame data chunk is out of place");
            if (be32(data) != sequence++)
                return "a frame data chunk's sequence number is " + std::to_string(be32(data)) + ", not " +
                       std::to_string(sequence - 1);
            // The first four bytes are the sequence number; the rest continues the frame's zlib
            // stream.
            frame->data.insert(frame->data.end(), data + 4, data + chunk->length);
        } else if (type == "IEND") {
            if (!controlled)
                return std::string("the PNG has no animation control chunk");
            // No control chunk follows the last frame to close it, so it is shown here.
            if (frame) {
                if (auto problem = showFrame())
                    return *problem;
            }
            // Never more than counted (checked at each frame) nor than wanted (the walk ends there).
            if (shown != std::min<std::size_t>(wanted, counted))
                return "the animation counts " + std::to_string(counted) + " frames, the file holds " +
                       std::to_string(shown);
            return std::move(*composer).finish(static_cast<int>(plays));
        }
    }
    // Reached only when the chunks run out before IEND and before the wanted frames are complete;
    // frames already composed are given up.
    return std::string(chunks.cut() ? "the file is cut short inside a chunk"
                                    : "the file ends before its IEND chunk");
}

} // namespace iview
