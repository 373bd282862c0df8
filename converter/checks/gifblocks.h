#pragma once

// The pieces of a GIF's block structure that both the frame walk and the frame decoder read.

#include <cstddef>
#include <cstdint>

namespace iview::gif {

constexpr std::size_t HeaderLength = 13;
constexpr unsigned char Extension = 0x21, ImageDescriptor = 0x2C, Trailer = 0x3B;
constexpr unsigned char GraphicControl = 0xF9, Application = 0xFF;

/** The bytes of the colour table that a packed field announces. */
inline std::size_t colourTableLength(unsigned packed)
{
    return packed & 0x80 ? 3u << ((packed & 7) + 1) : 0;
}

/** The offset after a chain of data sub-blocks and its terminator, or 0 when the file ends first. */
inline std::size_t afterSubBlocks(const unsigned char *file, std::size_t size, std::size_t at)
{
    while (at < size) {
        const std::size_t length = file[at];
        ++at;
        if (length == 0)
            return at;
        if (size - at < length)
            return 0;
        at += length;
    }
    return 0;
}

/** The bits of the data sub-blocks that start at a given offset, least significant first. */
class SubBlockBits
{
public:
    SubBlockBits(const unsigned char *file, std::size_t size, std::size_t at)
        : m_file(file), m_size(size), m_at(at)
    {
    }

    /** The next code of the given width, or -1 when the data ends first. */
    int take(unsigned width)
    {
        while (m_count < width) {
            if (m_left == 0) {
                if (m_at >= m_size || m_file[m_at] == 0)
                    return -1;
                m_left = m_file[m_at++];
            }
            if (m_at >= m_size)
                return -1;
            m_bits |= std::uint32_t{m_file[m_at++]} << m_count;
            m_count += 8;
            --m_left;
        }
        const int code = static_cast<int>(m_bits & ((1u << width) - 1));
        m_bits >>= width;
        m_count -= width;
        return code;
    }

private:
    const unsigned char *m_file;
    std::size_t m_size;
    std::size_t m_at;
    std::size_t m_left = 0; // bytes left in the current sub-block
    std::uint32_t m_bits = 0;
    unsigned m_count = 0;
};

} // namespace iview::gif
