/*
 * Splits a RIFF WebP into chunks and rebuilds it with its EXIF chunk taken out or added. Both
 * edits start with the walk in webpChunks(), which checks every length against the stream, so they
 * can copy whole chunks afterwards. The chunks are views into the caller's bytes and hold only as
 * long as those do, while an edit returns a new buffer. Its RIFF size is filled in last, when the
 * final length is known.
 */
#include "writers/webpchunks.h"

#include "base/byteorder.h"

#include <algorithm>
#include <cstring>

namespace iview {

namespace {

constexpr std::size_t RiffHeaderSize = 12; // "RIFF", the size, "WEBP"
constexpr std::size_t ChunkHeaderSize = 8; // the tag and the size
constexpr std::uint8_t ExifFlag = 0x08;

void putLittleEndian24(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    for (int i = 0; i < 3; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// The size field counts the data alone, not the zero that evens it out: 5 bytes of data give a
// size of 5 and a chunk of 4 + 4 + 5 + 1 = 14 bytes. The data must not lie inside out, which may
// reallocate as it grows.
void appendChunk(std::vector<std::uint8_t> &out, const char *tag, std::span<const std::uint8_t> data)
{
    out.insert(out.end(), tag, tag + 4);
    const std::size_t at = out.size();
    out.resize(at + 4);
    putLe32(out.data() + at, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
}

} // namespace

bool isWebpChunk(std::span<const std::uint8_t> chunk, const char *tag)
{
    // Reads four bytes unchecked; a chunk from webpChunks() has at least eight.
    return std::memcmp(chunk.data(), tag, 4) == 0;
}

std::optional<std::vector<std::span<const std::uint8_t>>> webpChunks(std::span<const std::uint8_t> webp)
{
    // The RIFF size leaves out its own tag and size field, hence the 8. Bytes beyond the declared
    // end make the stream refused as well.
    if (webp.size() < RiffHeaderSize || std::memcmp(webp.data(), "RIFF", 4) != 0 ||
        std::memcmp(webp.data() + 8, "WEBP", 4) != 0 || le32(webp.data() + 4) != webp.size() - 8)
        return std::nullopt;
    std::vector<std::span<const std::uint8_t>> chunks;
    for (std::size_t at = RiffHeaderSize; at < webp.size();) {
        if (webp.size() - at < ChunkHeaderSize)
            return std::nullopt;
        const std::size_t length = le32(webp.data() + at + 4);
        const std::size_t whole = ChunkHeaderSize + length + (length & 1);
        // The second test catches a missing padding byte: with 13 bytes left, a length of 5 passes
        // the first test, but the whole chunk needs 14.
        if (length > webp.size() - at - ChunkHeaderSize || whole > webp.size() - at)
            return std::nullopt;
        chunks.push_back(webp.subspan(at, whole));
        at += whole;
    }
    return chunks;
}

std::optional<std::vector<std::uint8_t>> withoutExifChunk(std::span<const std::uint8_t> webp)
{
    const auto found = webpChunks(webp);
    if (!found)
        return std::nullopt;
    std::vector<std::span<const std::uint8_t>> chunks = *found;
    const auto exif =
        std::find_if(chunks.begin(), chunks.end(), [](auto c) { return isWebpChunk(c, "EXIF"); });
    if (exif == chunks.end() || chunks.empty() || !isWebpChunk(chunks.front(), "VP8X") ||
        chunks.front().size() < ChunkHeaderSize + 1)
        return std::nullopt;
    // The front chunk is VP8X, so the one erased comes later and front() still names the extended
    // header.
    chunks.erase(exif);

    const std::uint8_t flags = chunks.front()[ChunkHeaderSize] & ~ExifFlag;
    // Flags of 0x08 become 0, so a header followed by one image chunk can go; flags of 0x18 leave
    // 0x10 and the header stays.
    const bool bare = flags == 0 && chunks.size() == 2 &&
                      (isWebpChunk(chunks.back(), "VP8 ") || isWebpChunk(chunks.back(), "VP8L"));
    if (bare)
        chunks.erase(chunks.begin());
    std::vector<std::uint8_t> written(webp.begin(), webp.begin() + RiffHeaderSize);
    for (const auto chunk : chunks)
        written.insert(written.end(), chunk.begin(), chunk.end());
    if (!bare)
        written[RiffHeaderSize + ChunkHeaderSize] = flags;
    putLe32(written.data() + 4, std::uint32_t(written.size() - 8));
    return written;
}

std::optional<std::vector<std::uint8_t>> withExifChunk(std::span<const std::uint8_t> webp,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::span<const std::uint8_t> exif)
{
    const auto chunks = webpChunks(webp);
    // The sides are stored less one in 24 bits, so 0 would wrap round and 1 << 24 is the largest
    // that fits, as 0xFFFFFF.
    if (!chunks || chunks->empty() || width == 0 || height == 0 || width > (1u << 24) ||
        height > (1u << 24) ||
        std::any_of(chunks->begin(), chunks->end(), [](auto c) { return isWebpChunk(c, "EXIF"); }))
        return std::nullopt;
    std::vector<std::uint8_t> written(webp.begin(), webp.begin() + RiffHeaderSize);
    // An existing extended header keeps its own canvas size; width and height are written only
    // into a new one.
    if (isWebpChunk(chunks->front(), "VP8X")) {
        written.insert(written.end(), webp.begin() + RiffHeaderSize, webp.end());
        if (chunks->front().size() < ChunkHeaderSize + 1)
            return std::nullopt;
        written[RiffHeaderSize + ChunkHeaderSize] |= ExifFlag;
    } else {
        // The extended header: its flags, three reserved bytes, then the canvas' width and height less one.
        std::vector<std::uint8_t> header{ExifFlag, 0, 0, 0};
        putLittleEndian24(header, width - 1);
        putLittleEndian24(header, height - 1);
        appendChunk(written, "VP8X", header);
        written.insert(written.end(), webp.begin() + RiffHeaderSize, webp.end());
    }
    appendChunk(written, "EXIF", exif);
    putLe32(written.data() + 4, std::uint32_t(written.size() - 8));
    return written;
}

} // namespace iview
