#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace iview {

/**
 * The orientation an EXIF block (its TIFF structure, without the "Exif\0\0" prefix) records: the value of
 * IFD0's Orientation tag, 1 when it has none. Nothing when the block is not a sound TIFF structure: a
 * header naming neither byte order, IFD0 or its entries outside the block, or an Orientation tag that is
 * not one short.
 */
std::optional<int> exifOrientation(std::span<const std::uint8_t> tiff);

} // namespace iview
