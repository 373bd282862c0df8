/*
 * Decodes a TGA held in memory into 8-bit samples, or answers with the reason it cannot.
 * decodeTga() fills a TgaHeader, lets headerProblem() turn away combinations it does not handle,
 * then moves a Reader over the image ID, the colour map and the pixels, in that order, since each
 * part starts where the one before it ends. Each stored pixel becomes a four-byte Pixel through
 * decodePixel, and place writes it to its final position, counting in next. Each take() relies on
 * a has() that covered its bytes.
 */
#include "readers/tga.h"

#include "base/byteorder.h"
#include "base/fourthbyte.h"

#include <algorithm>
#include <array>
#include <utility>

namespace iview {

namespace {

constexpr std::size_t HeaderLength = 18;

struct TgaHeader
{
    unsigned idLength = 0;
    unsigned mapType = 0;
    unsigned imageType = 0;
    unsigned mapFirst = 0;
    unsigned mapLength = 0;
    unsigned mapEntryBits = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned attributeBits = 0;
    bool rightToLeft = false;
    bool topToBottom = false;

    bool mapped() const { return imageType == 1 || imageType == 9; }
    bool grey() const { return imageType == 3 || imageType == 11; }
    // Enough as a test because headerProblem() lets through no type from 9 up except 9, 10 and 11.
    bool runLength() const { return imageType >= 9; }
};

/** A stored pixel as RGBA (or grey in [0], alpha in [3]), before the colour map is applied. */
using Pixel = std::array<unsigned char, 4>;

// Copies the top three bits into the low end so that the full range is reached: 31 gives 248 | 7 =
// 255 and 16 gives 128 | 4 = 132. The shift alone would stop at 248.
unsigned char expand5(unsigned value)
{
    return static_cast<unsigned char>((value << 3) | (value >> 2));
}

/** A 15- or 16-bit colour: x.bbbbb.ggggg.rrrrr stored little-endian, the top bit its alpha when it has one.
 */
Pixel fromColour16(const unsigned char *p)
{
    // Red comes from bits 10 to 14, so 0x7C00 gives 255, 0, 0 with alpha 0. That alpha reaches the
    // picture only when decodeTga() finds attribute bits.
    const unsigned value = le16(p);
    return {expand5((value >> 10) & 31), expand5((value >> 5) & 31), expand5(value & 31),
            static_cast<unsigned char>(value & 0x8000 ? 255 : 0)};
}

/** A colour of the given size in bits: 15 or 16, 24 (blue, green, red) or 32 (and alpha). */
Pixel fromColour(const unsigned char *p, unsigned bits)
{
    if (bits <= 16)
        return fromColour16(p);
    return {p[2], p[1], p[0], static_cast<unsigned char>(bits == 32 ? p[3] : 255)};
}

class Reader
{
public:
    Reader(const unsigned char *file, std::size_t size, std::size_t at) : m_file(file), m_size(size), m_at(at)
    {
    }

    // Subtracting cannot wrap while the position stays within the size, which holds as long as
    // take() follows a successful has(); take() itself checks nothing.
    bool has(std::size_t length) const { return m_size - m_at >= length; }
    const unsigned char *take(std::size_t length)
    {
        const unsigned char *start = m_file + m_at;
        m_at += length;
        return start;
    }

private:
    const unsigned char *m_file;
    std::size_t m_size;
    std::size_t m_at;
};

// An empty text means the header is usable. The later code leans on these tests: place divides by
// the width, and the depth decides how many bytes a pixel takes.
std::string headerProblem(const TgaHeader &tga)
{
    const bool knownType = tga.mapped() || tga.grey() || tga.imageType == 2 || tga.imageType == 10;
    if (!knownType)
        return "the TGA image type " + std::to_string(tga.imageType) + " is not one the format defines";
    if (tga.width == 0 || tga.height == 0)
        return "the TGA has no pixels";
    if (tga.mapped()) {
        if (tga.mapType != 1)
            return "the colour-mapped TGA has no colour map";
        if (tga.depth != 8 && tga.depth != 16)
            return "the TGA's colour indices are " + std::to_string(tga.depth) + " bits, not 8 or 16";
        if (tga.mapEntryBits != 15 && tga.mapEntryBits != 16 && tga.mapEntryBits != 24 &&
            tga.mapEntryBits != 32)
            return "the TGA's colour map entries are " + std::to_string(tga.mapEntryBits) + " bits";
    } else if (tga.grey()) {
        if (tga.depth != 8 && tga.depth != 16)
            return "the grey TGA has " + std::to_string(tga.depth) + "-bit pixels, not 8 or 16";
    } else if (tga.depth != 15 && tga.depth != 16 && tga.depth != 24 && tga.depth != 32) {
        return "the true-colour TGA has " + std::to_string(tga.depth) + "-bit pixels";
    }
    return {};
}

/** Makes RGBA pixels RGB, in place. */
void dropAlpha(Raster &raster)
{
    const std::uint64_t count = std::uint64_t{raster.width} * raster.height;
    unsigned char *samples = raster.samples.data();
    // Pixel 0 is already in place. The order must be ascending: pixel 1 moves from bytes 4-6 to
    // 3-5, pixel 2 from 8-10 to 6-8, so no write touches a later pixel. The vector may shrink only
    // afterwards.
    for (std::uint64_t i = 1; i < count; ++i) // each moves towards the front, past what it was
        std::copy_n(samples + 4 * i, 3, samples + 3 * i);
    raster.samples.resize(count * 3);
    raster.bands = 3;
}

} // namespace

RasterRead decodeTga(const unsigned char *file, std::size_t size)
{
    if (size < HeaderLength)
        return std::string("the TGA header is cut short");
    TgaHeader tga;
    tga.idLength = file[0];
    tga.mapType = file[1];
    tga.imageType = file[2];
    tga.mapFirst = le16(file + 3);
    tga.mapLength = le16(file + 5);
    tga.mapEntryBits = file[7];
    tga.width = le16(file + 12);
    tga.height = le16(file + 14);
    tga.depth = file[16];
    // One byte holds three things: 0x28 means 8 attribute bits, left to right, top to bottom.
    tga.attributeBits = file[17] & 0x0F;
    tga.rightToLeft = file[17] & 0x10;
    tga.topToBottom = file[17] & 0x20;
    if (std::string problem = headerProblem(tga); !problem.empty())
        return problem;

    Reader reader(file, size, HeaderLength);
    if (!reader.has(tga.idLength))
        return std::string("the file ends inside the TGA's image ID");
    reader.take(tga.idLength);

    // A map may be present in any kind of TGA; only colour-mapped pixels look it up.
    std::vector<Pixel> map;
    // Taking the entries also moves the reader to the first pixel, so a map that no pixel uses
    // must still be stepped over.
    if (tga.mapType == 1) {
        const std::size_t entryBytes = (tga.mapEntryBits + 7) / 8;
        if (!reader.has(entryBytes * tga.mapLength))
            return std::string("the file ends inside the TGA's colour map");
        const unsigned char *entries = reader.take(entryBytes * tga.mapLength);
        for (unsigned i = 0; i < tga.mapLength; ++i)
            map.push_back(fromColour(entries + i * entryBytes, tga.mapEntryBits));
    }

    // Alpha where the header says the pixels carry it; a colour map's own alpha when its entries do. 32-bit
    // pixels keep their fourth byte until it is known whether it varies (fourthBytesVary()).
    const bool alpha = tga.mapped()
                           ? tga.mapEntryBits == 32 || (tga.mapEntryBits == 16 && tga.attributeBits > 0)
                           : tga.depth == 32 || (tga.attributeBits > 0 && tga.depth == 16);
    Raster raster;
    raster.width = tga.width;
    raster.height = tga.height;
    raster.bands = (tga.grey() ? 1 : 3) + (alpha ? 1 : 0);
    const auto bands = static_cast<std::size_t>(raster.bands);
    const std::uint64_t count = std::uint64_t{tga.width} * tga.height;
    raster.samples.resize(count * bands);

    // The pixels are stored in order from the origin corner; each lands at its place seen from the top left.
    std::uint64_t next = 0;
    // With 4 x 3 pixels stored bottom-up from the left, next = 1 is row 0, column 1, which lands
    // at y = 2, x = 1, the tenth pixel of the samples.
    const auto place = [&](const Pixel &pixel) {
        const std::uint64_t row = next / tga.width, column = next % tga.width;
        const std::uint64_t y = tga.topToBottom ? row : tga.height - 1 - row;
        const std::uint64_t x = tga.rightToLeft ? tga.width - 1 - column : column;
        unsigned char *out = raster.samples.data() + (y * tga.width + x) * bands;
        out = std::copy_n(pixel.begin(), tga.grey() ? 1 : 3, out);
        if (alpha)
            *out = pixel[3];
        ++next;
    };
    std::string damage;
    const auto decodePixel = [&](const unsigned char *p, Pixel &pixel) {
        if (tga.mapped()) {
            const unsigned index = tga.depth == 8 ? p[0] : le16(p);
            // The lower bound is tested first because the unsigned subtraction would wrap. With
            // mapFirst 16 and four entries, 18 finds entry 2, while 15 and 20 are refused.
            if (index < tga.mapFirst || index - tga.mapFirst >= map.size()) {
                damage = "a pixel names colour " + std::to_string(index) + ", outside the TGA's colour map";
                return false;
            }
            pixel = map[index - tga.mapFirst];
        } else if (tga.grey()) {
            // In 16-bit grey the second byte is alpha, not more grey; place leaves it out when the
            // header gives no attribute bits.
            pixel = {p[0], p[0], p[0], static_cast<unsigned char>(tga.depth == 16 ? p[1] : 255)};
        } else {
            pixel = fromColour(p, tga.depth);
        }
        return true;
    };

    const std::size_t pixelBytes = (tga.depth + 7) / 8;
    while (next < count) {
        // One of the two stays 1, so their product is the number of pixels the packet yields. 0x83
        // reads one pixel and places it four times; 0x03 reads four and places each once.
        // Uncompressed files keep both at 1 and go pixel by pixel.
        std::uint64_t repeat = 1, literals = 1;
        if (tga.runLength()) {
            if (!reader.has(1))
                return std::string("the TGA's pixels are cut short");
            const unsigned packet = *reader.take(1);
            (packet & 0x80 ? repeat : literals) = (packet & 0x7F) + 1;
            // Packets may cross the end of a row, but not the end of the picture.
            if (repeat * literals > count - next)
                return std::string("a TGA run reaches past the end of the picture");
        }
        if (!reader.has(pixelBytes * literals))
            return std::string("the TGA's pixels are cut short");
        for (std::uint64_t i = 0; i < literals; ++i) {
            Pixel pixel;
            if (!decodePixel(reader.take(pixelBytes), pixel))
                return damage;
            for (std::uint64_t j = 0; j < repeat; ++j)
                place(pixel);
        }
    }
    // Must wait for the last pixel, since fourthBytesVary() looks at the whole picture. A 32-bit
    // depth made alpha true above, so the samples have the four bands that dropAlpha() expects.
    if (!tga.mapped() && !tga.grey() && tga.depth == 32 && tga.attributeBits == 0 &&
        !fourthBytesVary(raster.samples.data(), count))
        dropAlpha(raster);
    return raster;
}

} // namespace iview
