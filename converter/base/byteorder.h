#pragma once

#include <cstdint>
#include <vector>

namespace iview {

/** A little-endian 16-bit field of a file header. */
inline std::uint32_t le16(const unsigned char *p)
{
    return p[0] | (p[1] << 8);
}

/** A big-endian 16-bit field of a file header (PNG, JPEG). */
inline std::uint32_t be16(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

/** A big-endian 32-bit field of a file header. */
inline std::uint32_t be32(const unsigned char *p)
{
    return be16(p) << 16 | be16(p + 2);
}

/** Eight bytes as one big-endian word: the next 64 bits of a stream, most significant first. */
inline std::uint64_t be64(const unsigned char *p)
{
    return static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4);
}

/** Stores a word as eight big-endian bytes. */
inline void putBe64(unsigned char *p, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(value >> (56 - 8 * i));
}

/** A little-endian 32-bit field of a file header. */
inline std::uint32_t le32(const unsigned char *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

/** Writes a little-endian 32-bit field of a file header. */
inline void putLe32(unsigned char *p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

/** Appends a big-endian 32-bit field, as PNG's chunks hold their lengths and CRCs. */
inline void appendBe32(std::vector<unsigned char> &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

/** The eight bytes every PNG starts with. */
constexpr unsigned char PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

} // namespace iview
