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

} // namespace iview
