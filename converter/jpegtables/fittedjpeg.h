#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace iview {

/**
 * The same JPEG with Huffman tables fitted to its own symbols: the same coefficients, so the same pixels, in
 * fewer bytes. It works on the finished stream, one symbol at a time, so the picture's coefficients are never
 * held whole, as an encoder's own fitting pass holds them (about 70 MB for 12 megapixels).
 *
 * Nothing when the stream is not one this rewrites (anything but a single sequential 8-bit Huffman scan of
 * every component without restart markers) or is damaged: the caller keeps the stream as it was.
 */
std::optional<std::vector<std::uint8_t>> withFittedHuffmanTables(std::span<const std::uint8_t> jpeg);

struct JpegFrameSize
{
    int width = 0;
    int height = 0;
};

/**
 * The frame's size when the stream is whole: every segment before its one sequential Huffman scan complete,
 * the tables its components name defined, the scan's data decoding, symbol by symbol, to exactly the frame's
 * blocks, and the end-of-image marker right after. It checks what a full decode checks of the file, without
 * computing pixels. Nothing for any other stream, damaged or of another kind (progressive, with restart
 * markers): the caller decodes it in full.
 */
std::optional<JpegFrameSize> wholeSequentialJpeg(std::span<const std::uint8_t> jpeg);

} // namespace iview
