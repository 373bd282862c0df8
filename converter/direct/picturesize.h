#pragma once

#include "checks/sniff.h"

#include <cstdint>
#include <optional>
#include <span>

namespace iview {

/** How many leading bytes declaredPictureSize() reads: past a JPEG's EXIF and ICC segments to its frame. */
constexpr std::size_t PictureSizeHead = 192 * 1024;

/**
 * The width and height a PNG's header or a JPEG's frame header declares, read from the file's first bytes
 * before the whole file is; nothing for another kind, or when the header is not among those bytes.
 */
std::optional<DeclaredSize> declaredPictureSize(SourceKind kind, std::span<const std::uint8_t> head);

} // namespace iview
