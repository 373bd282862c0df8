#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace iview {

/** The picture formats SOURCE may hold; anything else is refused before a decoder sees it. */
enum class SourceKind { Unknown, Jpeg, Png, Gif, Tiff, Webp, Heif, Jp2k, Pnm, Bmp, Ico, Pcx, Tga };

/** How many leading bytes sniffSource() wants to see. */
constexpr std::size_t SniffLength = 128;

/** The format the leading bytes of a file declare, judged by content alone. */
SourceKind sniffSource(const unsigned char *head, std::size_t length);

/**
 * Whether a HEIF file's leading `ftyp` box names an image sequence brand (AVIF's `avis`, HEVC's `hevs`, or
 * the general `msf1`): frames beside its still picture, which the decoders here do not read.
 */
bool isHeifSequence(const unsigned char *head, std::size_t length);

/** The brands a HEIF file's leading `ftyp` box names (its major brand and the compatible ones). */
std::vector<std::string_view> heifBrands(const unsigned char *head, std::size_t length);

/** A readable name of the kind, for messages. */
std::string_view kindName(SourceKind kind);

/** The libvips loader (nickname without the _source/_buffer suffix) that must decode the kind; empty for PCX
 * and TGA, which the converter reads itself. */
std::string_view loaderFor(SourceKind kind);

/** Whether the kind is decoded through libvips' magick module. */
bool decodedByMagick(SourceKind kind);

struct DeclaredSize
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

/** The size the header of a magick-decoded kind declares, read before any decoder runs. */
std::optional<DeclaredSize> declaredSize(SourceKind kind, const unsigned char *head, std::size_t length);

} // namespace iview
