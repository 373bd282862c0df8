/*
 * Checks a TIFF structure once, then reads its first directory without further bounds checks. The
 * factory settles the byte order and proves that the whole entry table fits before it hands out an
 * object. The orientation lookup builds on that, scanning the entries in order and stopping at the
 * first match.
 */
#include "direct/exifblock.h"

namespace iview {

namespace {

constexpr std::uint32_t OrientationTag = 0x0112;
constexpr std::uint32_t ShortType = 3;
constexpr std::size_t EntrySize = 12;

} // namespace

ExifIfd0::ExifIfd0(std::span<const std::uint8_t> tiff, bool bigEndian) : m_tiff(tiff), m_bigEndian(bigEndian)
{
}

std::optional<ExifIfd0> ExifIfd0::of(std::span<const std::uint8_t> tiff)
{
    if (tiff.size() < 8)
        return std::nullopt;
    const bool motorola = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
    const bool intel = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
    if (!motorola && !intel)
        return std::nullopt;
    // The byte order must be set before any number is read; the directory's place and count are
    // stored only after their checks.
    ExifIfd0 ifd0(tiff, motorola);
    const std::uint32_t ifd = ifd0.u32(4);
    // The 8-byte minimum above keeps size() - 2 from wrapping, and the two bytes left hold the
    // entry count.
    if (ifd < 8 || ifd > tiff.size() - 2)
        return std::nullopt;
    const std::uint32_t entries = ifd0.u16(ifd);
    if (entries * EntrySize > tiff.size() - ifd - 2)
        return std::nullopt;
    ifd0.m_ifd = ifd;
    ifd0.m_entries = entries;
    return ifd0;
}

std::uint32_t ExifIfd0::u16(std::size_t at) const
{
    return m_bigEndian ? (m_tiff[at] << 8 | m_tiff[at + 1]) : (m_tiff[at] | m_tiff[at + 1] << 8);
}

std::uint32_t ExifIfd0::u32(std::size_t at) const
{
    return m_bigEndian ? (u16(at) << 16 | u16(at + 2)) : (u16(at) | u16(at + 2) << 16);
}

// The index must be below entries(). With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22
// and its value field at 30.
ExifIfd0::Entry ExifIfd0::entry(std::size_t index) const
{
    const std::size_t at = m_ifd + 2 + index * EntrySize;
    return {u16(at), u16(at + 2), u32(at + 4), at + 8};
}

std::optional<int> exifOrientation(std::span<const std::uint8_t> tiff)
{
    const auto ifd0 = ExifIfd0::of(tiff);
    if (!ifd0)
        return std::nullopt;
    for (std::size_t i = 0; i < ifd0->entries(); ++i) {
        const ExifIfd0::Entry entry = ifd0->entry(i);
        if (entry.tag != OrientationTag)
            continue;
        // Only a single short is sure to sit in the value field's first two bytes, where it is
        // read below.
        if (entry.type != ShortType || entry.count != 1)
            return std::nullopt;
        return static_cast<int>(ifd0->u16(entry.valueAt));
    }
    return 1;
}

} // namespace iview
