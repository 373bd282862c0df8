#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace iview {

/** What stands before an EXIF block in a JPEG's APP1 marker, and before the one libvips holds. */
inline constexpr std::string_view ExifPrefix{"Exif\0\0", 6};

/**
 * IFD0 of an EXIF block (its TIFF structure, without the "Exif\0\0" prefix): the header names a byte order
 * and IFD0 with all its entries lies within the block.
 */
class ExifIfd0
{
public:
    /** Nothing when the block is not such a structure. */
    static std::optional<ExifIfd0> of(std::span<const std::uint8_t> tiff);

    struct Entry
    {
        std::uint32_t tag;
        std::uint32_t type; // 3 short, 5 rational, ...
        std::uint32_t count;
        std::size_t valueAt; // where its 4-byte value or offset field is
    };

    std::size_t entries() const { return m_entries; }
    Entry entry(std::size_t index) const;

    /** A 16- or 32-bit number of the block in its byte order; the caller keeps at within the block. */
    std::uint32_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    std::size_t size() const { return m_tiff.size(); }

private:
    ExifIfd0(std::span<const std::uint8_t> tiff, bool bigEndian);

    std::span<const std::uint8_t> m_tiff;
    bool m_bigEndian = false;
    std::size_t m_ifd = 0;
    std::size_t m_entries = 0;
};

/**
 * The orientation an EXIF block records: the value of IFD0's Orientation tag, 1 when it has none. Nothing
 * when the block is not a sound TIFF structure (see ExifIfd0) or the Orientation tag is not one short.
 */
std::optional<int> exifOrientation(std::span<const std::uint8_t> tiff);

} // namespace iview
