#include "checks/tifflayout.h"

#include <cstdint>

namespace iview {

namespace {

constexpr unsigned Compression = 259, Photometric = 262, PlanarConfiguration = 284, TileWidth = 322,
                   SampleFormat = 339;
constexpr unsigned OldJpeg = 6, SeparatePlanes = 2, FloatingPoint = 3, Inks = 5;
constexpr unsigned ShortType = 3, LongType = 4, Long8Type = 16;

/**
 * The directory entries one check reads at most. A chain of directories may loop or overlap, so that the same
 * few bytes would be read again and again; a real file of a thousand pages reads a small part of this.
 */
constexpr std::uint64_t EntryBudget = std::uint64_t{1} << 22;

/** The tags of one page that the checks go by. */
struct TiffPage
{
    std::uint64_t compression = 1;
    bool tiled = false;
    bool separatePlanes = false;
    bool floatingPoint = false;
    bool inks = false; // separated: CMYK or other inks
};

/** A classic or big TIFF's chain of directories in memory, every read within the file. */
class TiffDirectories
{
public:
    TiffDirectories(const unsigned char *file, std::size_t size) : m_file(file), m_size(size)
    {
        if (size < 8 || (file[0] != 'I' && file[0] != 'M') || file[1] != file[0])
            return;
        m_bigEndian = file[0] == 'M';
        const std::uint64_t version = number(2, 2);
        if (version == 42) {
            m_next = number(4, 4);
        } else if (version == 43 && size >= 16 && number(4, 2) == 8) {
            m_big = true;
            m_next = number(8, 8);
        }
    }

    /** The next page's tags; nothing at the end of the chain or where it cannot be read. */
    std::optional<TiffPage> next()
    {
        const std::uint64_t countBytes = m_big ? 8 : 2, entryBytes = m_big ? 20 : 12;
        const std::uint64_t directory = m_next;
        m_next = 0;
        if (directory == 0 || directory > m_size || m_size - directory < countBytes)
            return std::nullopt;
        const std::uint64_t entries = number(directory, countBytes);
        const std::uint64_t first = directory + countBytes;
        if ((m_size - first) / entryBytes < entries)
            return std::nullopt;
        // A directory without entries costs a read too: a chain of them may loop.
        if (entries >= EntryBudget - m_entriesRead) {
            m_overBudget = true;
            return std::nullopt;
        }
        m_entriesRead += entries + 1;
        TiffPage page;
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::uint64_t entry = first + i * entryBytes;
            switch (number(entry, 2)) {
            case Compression:
                page.compression = value(entry, 0).value_or(1);
                break;
            case TileWidth:
                page.tiled = true;
                break;
            case Photometric:
                page.inks = value(entry, 0) == Inks;
                break;
            case PlanarConfiguration:
                page.separatePlanes = value(entry, 0) == SeparatePlanes;
                break;
            case SampleFormat:
                // One value a sample; libtiff reads the page only when they agree, so the first decides.
                page.floatingPoint = value(entry, 0) == FloatingPoint;
                break;
            default:
                break;
            }
        }
        const std::uint64_t link = first + entries * entryBytes;
        if (m_size - link >= (m_big ? 8 : 4))
            m_next = number(link, m_big ? 8 : 4);
        return page;
    }

    /** Whether the chain went on past what a check reads. */
    bool overBudget() const { return m_overBudget; }

private:
    /** An unsigned number of 2, 4 or 8 bytes at an offset the caller has checked. */
    std::uint64_t number(std::uint64_t at, std::uint64_t bytes) const
    {
        std::uint64_t result = 0;
        for (std::uint64_t i = 0; i < bytes; ++i) {
            const unsigned char byte = m_file[at + (m_bigEndian ? i : bytes - 1 - i)];
            result = (result << 8) | byte;
        }
        return result;
    }

    std::uint64_t count(std::uint64_t entry) const
    {
        return m_big ? number(entry + 4, 8) : number(entry + 4, 4);
    }

    /** The entry's value at the index, when it is a whole number inside the file. */
    std::optional<std::uint64_t> value(std::uint64_t entry, std::uint64_t index) const
    {
        const std::uint64_t type = number(entry + 2, 2);
        const std::uint64_t width = type == ShortType ? 2 : type == LongType ? 4 : type == Long8Type ? 8 : 0;
        const std::uint64_t fieldBytes = m_big ? 8 : 4, values = count(entry);
        if (width == 0 || index >= values || values > (m_size / width))
            return std::nullopt;
        const std::uint64_t field = entry + (m_big ? 12 : 8);
        const std::uint64_t start = values * width <= fieldBytes ? field : number(field, fieldBytes);
        if (start > m_size || (m_size - start) / width <= index)
            return std::nullopt;
        return number(start + index * width, width);
    }

    const unsigned char *m_file;
    std::size_t m_size;
    bool m_bigEndian = false;
    bool m_big = false;
    std::uint64_t m_next = 0;
    std::uint64_t m_entriesRead = 0;
    bool m_overBudget = false;
};

} // namespace

bool firstPageHasTiledPlanes(const unsigned char *file, std::size_t size)
{
    const auto page = TiffDirectories(file, size).next();
    return page && page->tiled && page->separatePlanes;
}

bool tiffHoldsInks(const unsigned char *file, std::size_t size)
{
    TiffDirectories directories(file, size);
    while (const auto page = directories.next())
        if (page->inks)
            return true;
    return false;
}

std::optional<RefusedTiffPage> firstRefusedTiffPage(const unsigned char *file, std::size_t size,
                                                    std::size_t pages)
{
    TiffDirectories directories(file, size);
    for (std::size_t index = 0; index < pages; ++index) {
        const auto page = directories.next();
        if (!page)
            return directories.overBudget()
                       ? std::optional(RefusedTiffPage{
                             index, "the TIFF's directories hold more entries than the converter checks"})
                       : std::nullopt;
        if (page->compression == OldJpeg)
            return RefusedTiffPage{index, "TIFF with old-style JPEG compression is not supported"};
        if (page->floatingPoint)
            return RefusedTiffPage{index, "TIFF with floating-point samples is not supported"};
    }
    return std::nullopt;
}

} // namespace iview
