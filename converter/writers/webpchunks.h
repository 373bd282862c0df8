#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace iview {

/** Every chunk of a sound RIFF WebP, its name and length first, padded to an even length, up to the file's
 * end as its RIFF header says; nothing for anything else. */
std::optional<std::vector<std::span<const std::uint8_t>>> webpChunks(std::span<const std::uint8_t> webp);

/** Whether a chunk webpChunks() found bears that four-letter tag ("VP8X", "EXIF"...). */
bool isWebpChunk(std::span<const std::uint8_t> chunk, const char *tag);

/**
 * The same WebP without its EXIF chunk: the chunk left out and the extended header's EXIF flag cleared; the
 * extended header itself left out when it then says nothing (a single VP8 or VP8L chunk is left), as a WebP
 * without metadata is written.
 *
 * Nothing when the stream has no EXIF chunk or is not a sound RIFF WebP: the caller keeps it as it was.
 */
std::optional<std::vector<std::uint8_t>> withoutExifChunk(std::span<const std::uint8_t> webp);

/**
 * The same WebP of a picture of that size with an EXIF chunk of exif's bytes at its end, as the format places
 * it: the extended header's EXIF flag set, or an extended header put first when the stream had none. Nothing
 * when the stream is not a sound RIFF WebP or already has an EXIF chunk.
 */
std::optional<std::vector<std::uint8_t>> withExifChunk(std::span<const std::uint8_t> webp,
                                                       std::uint32_t width, std::uint32_t height,
                                                       std::span<const std::uint8_t> exif);

} // namespace iview
