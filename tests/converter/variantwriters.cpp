/*
 * Writes small test pictures in many variants of TGA, BMP, TIFF, PNM, GIF, PCX, JPEG and JPEG
 * 2000, each paired with the pixels a correct reader should return. A writer picks a table of
 * colours its variant can hold, lets pattern() or squares() lay them out as indices, then encodes
 * those indices and expands the same ones into the reference. Most formats are put together byte
 * by byte; TIFF goes through libtiff into memory, and the JPEG kinds through libvips. Damage is
 * worked in while encoding or patched into the finished bytes and leaves the reference as it was.
 * Each result carries the range of its pixel data, which truncated() needs to cut a file in the
 * middle of it.
 */
#include "variantwriters.h"

#include "convertertestkit.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace iview::test {

using vips::VImage;

namespace {

using Colour = std::array<quint16, 4>; // red, green, blue, alpha; a grey is the same in all three

/** The colours a variant holds exactly, and the depth of their samples. */
struct Colours
{
    // Each entry fills all four samples whatever the channel count, with alpha at full scale where
    // there is none, so writers can read colour[3] without asking.
    std::vector<Colour> table;
    int channels = 3; // of the reference: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bits = 8;
};

/** A picture as indices into its colours: the form every writer starts from. */
struct Indexed
{
    // The order of the fields matters: pattern() and squares() fill the struct by position, with
    // the index left empty and pushed pixel by pixel in reading order.
    int width = 13;
    int height = 7;
    std::vector<int> index;
    Colours colours;

    // There is no bounds check, so code that walks past the picture, as tiles do at the right and
    // bottom edge, has to test x and y first.
    int at(int x, int y) const { return index[std::size_t(y) * width + x]; }
    const Colour &colour(int x, int y) const { return colours.table[at(x, y)]; }

    // Expands the indices into interleaved samples in reading order. Writers call it on the
    // undamaged picture, so a stored index that was spoilt on purpose never reaches the reference.
    Pixels pixels() const
    {
        Pixels pixels{width, height, colours.channels, colours.bits, {}};
        // Picks table samples by channel count: grey with alpha takes samples 0 and 3 and skips
        // the repeated greys between them. The unused places in a row are zero, but the loop stops
        // at the channel count before reading them.
        static constexpr int Used[4][4] = {{0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int channel = 0; channel < colours.channels; ++channel)
                    pixels.samples.push_back(colour(x, y)[Used[colours.channels - 1][channel]]);
        return pixels;
    }
};

/**
 * Runs of lengths 1, 2, ..., longest, over and over in reading order, so runs cross row ends and every
 * run-length encoder meets short and long runs. Neighbouring runs differ, and with 256 colours some indices
 * are 0xC0 or above. The salt gives the pages of one file pictures of their own.
 */
Indexed pattern(Colours colours, int width = 13, int height = 7, int longest = 13, int salt = 0)
{
    Indexed picture{width, height, {}, std::move(colours)};
    const int count = int(picture.colours.table.size());
    // Starting with one pixel left makes the first run a single pixel of run 0. When left reaches
    // 0, run becomes 1 and left becomes 1 % longest + 1 = 2, then 3, and so on; at run == longest
    // the remainder is 0 and the lengths start again at 1.
    int run = 0, left = 1;
    for (int i = 0; i < width * height; ++i, --left) {
        if (left == 0)
            left = ++run % longest + 1;
        // 73 is odd, so for a table whose size is a power of two the index changes from one run to
        // the next. With 16 colours and no salt the runs take 3, 76 % 16 = 12 and 149 % 16 = 5;
        // with 2 colours they alternate 1, 0, 1.
        picture.index.push_back((3 + 73 * (run + salt)) % count);
    }
    return picture;
}

/**
 * Flat squares of side pixels, columns by rows of them; square b of the picture with the given salt takes
 * index 3 + 5 (b - salt) of the colours, so each salt puts index 3 on a square of its own.
 */
Indexed squares(Colours colours, int side, int columns, int rows, int salt = 0)
{
    Indexed picture{side * columns, side * rows, {}, std::move(colours)};
    const int count = int(picture.colours.table.size());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Squares are numbered in reading order: with 4 columns of side 3, the pixel at x 7, y
            // 4 lies in square 1 * 4 + 2 = 6.
            const int square = y / side * columns + x / side;
            // The remainder is taken twice because square - salt can be negative, and C++ then
            // gives a negative remainder. Square 0 with salt 1 and 256 colours yields -2, which
            // becomes index 254.
            picture.index.push_back(((3 + 5 * (square - salt)) % count + count) % count);
        }
    return picture;
}

/** An 8-bit sample per channel, far apart for neighbouring i, so a swapped or shifted channel shows. */
quint16 spread(int i, int channel)
{
    // The steps are odd, so a channel runs through 256 different values before it repeats, and a
    // table of up to 256 entries has no two colours alike. Channel 0 starts 17, 70, 123.
    static constexpr int Step[] = {53, 101, 199}, Start[] = {17, 89, 7};
    return quint16((i * Step[channel] + Start[channel]) & 255);
}

// Dealt out by table index modulo 5, so entries 0, 5 and 10 are opaque and entries 1, 6 and 11
// fully transparent.
constexpr quint16 Alphas[] = {255, 0, 128, 51, 230};

// An entry depends on its position alone and not on count, so a shorter table is the beginning of
// a longer one. gif() relies on this when it shifts a table by seven entries.
Colours rgb(int count, bool alpha = false)
{
    Colours colours{{}, alpha ? 4 : 3, 8};
    for (int i = 0; i < count; ++i)
        colours.table.push_back(
            {spread(i, 0), spread(i, 1), spread(i, 2), alpha ? Alphas[i % 5] : quint16(255)});
    return colours;
}

// All three colour samples get the first channel's value, so the entries can also be written as
// RGB, as GIF's grey tables are. The channel count of 1 or 2 keeps the reference grey.
Colours greys(int count, bool alpha = false)
{
    Colours colours{{}, alpha ? 2 : 1, 8};
    for (int i = 0; i < count; ++i) {
        const quint16 grey = spread(i, 0);
        colours.table.push_back({grey, grey, grey, alpha ? Alphas[i % 5] : quint16(255)});
    }
    return colours;
}

/**
 * Colours whose channels take only the listed levels: one list for grey, two for grey and alpha, three for
 * RGB, four for RGBA. Narrow channels hold a level exactly, whether a decoder scales by multiplying or by
 * repeating bits.
 */
Colours levelled(const std::vector<std::vector<quint16>> &levels, int count = 16, int bits = 8)
{
    const int channels = int(levels.size());
    // The number of combinations caps the table: a single 1-bit list gives 2 colours even when 16
    // are asked for.
    int total = 1;
    for (const auto &list : levels)
        total *= int(list.size());
    Colours colours{{}, channels, bits};
    // The levels must already be in the scale that bits names, as nothing is rescaled here; the
    // opaque alpha has to follow it, or 255 would read as nearly transparent at 16 bits.
    const quint16 opaque = bits == 16 ? 65535 : 255;
    // Stepping by 5 visits every combination once, as no total here is a multiple of 5.
    for (int i = 0; i < std::min(count, total); ++i) {
        // The number is read as mixed-radix digits, one per channel, lowest first. With three
        // lists of four levels total is 64: i = 1 gives 6, so the first channel takes level 6 % 4
        // = 2, the second level 6 / 4 = 1 and the third level 0.
        int digits = (i * 5 + 1) % total;
        std::array<quint16, 4> value{};
        for (int channel = 0; channel < channels; ++channel) {
            const int size = int(levels[channel].size());
            value[channel] = levels[channel][digits % size];
            digits /= size;
        }
        // With one or two lists the first is grey and goes into all three colour samples; a second
        // list is alpha, not green.
        if (channels <= 2)
            colours.table.push_back({value[0], value[0], value[0], channels == 2 ? value[1] : opaque});
        else
            colours.table.push_back({value[0], value[1], value[2], channels == 4 ? value[3] : opaque});
    }
    return colours;
}

/** The levels an n-bit channel holds exactly at 8 bits; for 8 bits, 16 levels far apart. */
std::vector<quint16> levelsOf(int bits)
{
    switch (bits) {
    case 1:
        return {0, 255};
    case 2:
        return {0, 85, 170, 255};
    case 4:
        // Multiples of 17 are a 4-bit value written twice: 5 becomes 0x55 = 85, the same as 5 *
        // 255 / 15.
        return {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};
    case 5:
        // Both ways of widening agree on these four. 10 of 31 scales to 82.3, and repeating its
        // top bits gives 10 << 3 | 10 >> 2 = 82; a value where the two differ would make the
        // reference depend on the decoder.
        return {0, 82, 156, 255}; // 0, 10, 19 and 31 of 31
    case 6:
        return {0, 85, 170, 255}; // 0, 21, 42 and 63 of 63
    }
    // Any width without a case of its own ends here, so the values are exact only for channels of
    // 8 bits.
    std::vector<quint16> all;
    for (int i = 0; i < 16; ++i)
        all.push_back(spread(i, 0));
    return all;
}

/**
 * The colours at 16 bits, each sample with low bits of its own, so a reduction to 8 bits shows; the high
 * byte is what both truncation and rounding to 8 bits give.
 */
Colours wide(Colours colours)
{
    colours.bits = 16;
    for (std::size_t i = 0; i < colours.table.size(); ++i)
        for (int channel = 0; channel < 4; ++channel) {
            const quint16 high = colours.table[i][channel];
            // The cap keeps high + low within 255, so nothing carries into the high byte and 255
            // stays at 65535, which keeps opaque pixels opaque. A sample of 17 in entry 0, channel
            // 0 gets low = 5 and becomes 0x1111 + 5 = 0x1116, still 17 after truncation or
            // rounding.
            const int low = std::min(int(i * 13 + channel * 7 + 5) % 32, 255 - high);
            colours.table[i][channel] = quint16(high * 257 + low);
        }
    // The loop gave each channel different low bits, which would leave a grey with three unequal
    // samples; red's value is copied over the other two, and alpha keeps its own.
    if (colours.channels <= 2)
        for (Colour &colour : colours.table)
            colour[1] = colour[2] = colour[0];
    return colours;
}

/** An 8-bit sample as an n-bit one; exact for the levels of levelsOf(). */
quint32 narrowed(quint16 sample, int bits)
{
    const quint32 largest = (1u << bits) - 1;
    // Adding 127 rounds to the nearest value: 82 to 5 bits is (82 * 31 + 127) / 255 = 10. At 8
    // bits the sample comes back unchanged.
    return (sample * largest + 127) / 255;
}

// Appends in little-endian order, the order of the TGA, BMP, GIF and PCX headers. Higher bits are
// dropped silently, so a value has to fit in 16 bits.
void put16(QByteArray &bytes, quint32 value)
{
    bytes += char(value & 0xFF);
    bytes += char((value >> 8) & 0xFF);
}

void put32(QByteArray &bytes, quint32 value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

QByteArray samples(quint16 first, quint16 second, quint16 third)
{
    // Starts from a byte array because adding bare chars would sum them as numbers, and the length
    // of 1 lets a zero byte count as data rather than as the end of a string.
    return QByteArray(1, char(first)) + char(second) + char(third);
}

/** Packs values of 1 to 8 (or 12) bits into bytes, the first in the highest bits. */
class BitPacker
{
public:
    // Keeps a reference to the output, which must outlive the packer. The last partial byte is
    // appended by the destructor, so callers put the packer in a scope of its own and read the
    // size or contents of the output after that scope ends.
    explicit BitPacker(QByteArray &out) : m_out(out) {}
    ~BitPacker() { flush(); }
    BitPacker(const BitPacker &) = delete;
    BitPacker &operator=(const BitPacker &) = delete;

    void put(quint32 value, int bits)
    {
        // The mask keeps stray high bits out of the neighbouring values. Bits already written stay
        // in the buffer and are shifted out at the top; at most 7 bits wait between calls, so
        // values of 12 bits fit easily. Putting 3 and then 10 at 4 bits each writes 0x3A.
        m_buffer = (m_buffer << bits) | (value & ((1u << bits) - 1));
        for (m_count += bits; m_count >= 8; m_count -= 8)
            m_out += char((m_buffer >> (m_count - 8)) & 0xFF);
    }
    void flush()
    {
        // Fills the byte with zero bits through put(), which brings the count back to 0, so a
        // second flush adds nothing. This is what makes rows start on a byte.
        if (m_count > 0)
            put(0, 8 - m_count);
    }

private:
    QByteArray &m_out;
    quint32 m_buffer = 0;
    int m_count = 0;
};

// pixelStart and pixelEnd are byte positions in the file, the end exclusive; truncated() cuts
// halfway between them, so they must enclose data whose loss a reader can notice.
Written finished(QString name, QByteArray bytes, std::vector<Pixels> frames, qsizetype pixelStart,
                 qsizetype pixelEnd)
{
    return {std::move(name), std::move(bytes), std::move(frames), pixelStart, pixelEnd, false};
}

// ---------------------------------------------------------------------------------------------- TGA

/** TGA packets: runs of equal pixels and raw stretches of up to 128; overrun adds pixels past the end. */
QByteArray tgaPackets(const std::vector<QByteArray> &pixels, int rowLength, bool acrossRows, int overrun)
{
    QByteArray out;
    const std::size_t count = pixels.size();
    for (std::size_t i = 0; i < count;) {
        // A packet ends after 128 pixels, at the end of the picture or, unless runs may cross
        // rows, at the end of the row. With rows of 13, pixel 10 has its limit at (10 / 13 + 1) *
        // 13 = 13.
        const std::size_t limit =
            std::min(i + 128, acrossRows ? count : (i / rowLength + 1) * std::size_t(rowLength));
        std::size_t same = 1;
        while (i + same < limit && pixels[i + same] == pixels[i])
            ++same;
        // The overrun goes into the last packet of the picture alone, the one that reaches count.
        // A run needs nothing but a higher number in its header, since its single pixel is
        // repeated by the reader.
        const int extra = overrun > 0 && i + same == count ? overrun : 0;
        if (same >= 2) {
            // The top bit marks a run and the low seven bits hold the length less one, so four
            // equal pixels give 0x83.
            out += char(0x80 | (same + extra - 1));
            out += pixels[i];
            i += same;
            continue;
        }
        std::size_t raw = 1;
        // A raw stretch stops before a pixel that equals the one after it, so that pair can open a
        // run. For A B C C the stretch is A B, and the next packet is a run of two C.
        while (i + raw < limit && !(i + raw + 1 < limit && pixels[i + raw] == pixels[i + raw + 1]))
            ++raw;
        const int rawExtra = overrun > 0 && i + raw == count ? overrun : 0;
        out += char(raw + rawExtra - 1);
        for (std::size_t j = 0; j < raw; ++j)
            out += pixels[i + j];
        // A raw packet must hold a pixel for each one its header counts, so here the surplus is
        // written out as copies of the last pixel.
        for (int j = 0; j < rawExtra; ++j)
            out += pixels[count - 1];
        i += raw;
    }
    return out;
}

} // namespace

Written tga(const TgaVariant &variant)
{
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so the remainder by 8 gives the
    // kind of picture for both.
    const bool mapped = variant.type % 8 == 1, grey = variant.type % 8 == 3;
    // For a mapped picture the colours live in the palette, so the size of its entries decides the
    // precision, while depth is the size of an index.
    const int colourBits = mapped ? variant.entryBits : variant.depth;
    // 32-bit true colour may hold an alpha its header does not declare.
    const bool fourthBytes = !mapped && !grey && variant.depth == 32 && !variant.alpha;
    // The reference has to hold what the stored bits can express: 16-bit colours take levels exact
    // at 5 bits, with alpha of 0 or 255, and wider ones take any 8-bit value. A fourth byte that
    // holds real alpha gives the reference an alpha channel even though the header declares none.
    Colours colours;
    if (grey)
        colours = greys(16, variant.alpha);
    else if (colourBits <= 16)
        colours = variant.alpha ? levelled({levelsOf(5), levelsOf(5), levelsOf(5), levelsOf(1)})
                                : levelled({levelsOf(5), levelsOf(5), levelsOf(5)});
    else
        colours = rgb(16, variant.alpha || (fourthBytes && variant.fourthByte == FourthByte::Alpha));
    const Indexed picture = pattern(colours);

    const auto colourBytes = [&](const Colour &colour, int bits) {
        QByteArray bytes;
        if (grey) {
            bytes += char(colour[0]);
            if (variant.alpha)
                bytes += char(colour[3]);
        } else if (bits <= 16) {
            // A 16-bit palette entry's top bit is set: opaque whether or not a reader takes it for alpha.
            const bool opaqueBit = variant.alpha ? colour[3] != 0 : mapped && bits == 16;
            // Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4 and the opaque flag in
            // bit 15. Levels 82, 156 and 255 narrow to 10, 19 and 31, which pack to 0x2A7F, or
            // 0xAA7F with the flag.
            put16(bytes, narrowed(colour[0], 5) << 10 | narrowed(colour[1], 5) << 5 | narrowed(colour[2], 5) |
                             (opaqueBit ? 0x8000 : 0));
        } else {
            // Colours of 24 and 32 bits are stored blue first. The fourth byte is the table's
            // alpha, 255 for an opaque colour, unless the variant asks for zeros that a reader
            // should not take for transparency.
            bytes += char(colour[2]);
            bytes += char(colour[1]);
            bytes += char(colour[0]);
            if (bits == 32)
                bytes += char(fourthBytes && variant.fourthByte == FourthByte::Zero ? 0 : colour[3]);
        }
        return bytes;
    };

    // The descriptor's low bits count the alpha bits per pixel: one for 16-bit colours and eight
    // otherwise, grey with alpha included.
    const int alphaBits = !variant.alpha ? 0 : !grey && colourBits == 16 ? 1 : 8;
    // Bit 0 of origin stores rows right to left and bit 1 stores the top row first. The same two
    // bits steer the loop that fills stored, so header and data have to change together.
    const int descriptor = alphaBits | (variant.origin & 1 ? 0x10 : 0) | (variant.origin & 2 ? 0x20 : 0);
    const int entries = int(colours.table.size());
    QByteArray file;
    // The length has a single byte, so an id may have at most 255 bytes.
    file += char(variant.id.size());
    file += char(mapped ? 1 : 0);
    file += char(variant.type);
    put16(file, mapped ? variant.firstEntry : 0);
    put16(file, mapped ? entries : 0);
    file += char(mapped ? variant.entryBits : 0);
    put16(file, 0);
    put16(file, 0);
    put16(file, picture.width);
    put16(file, picture.height);
    file += char(variant.depth);
    file += char(descriptor);
    file += variant.id;
    if (mapped)
        for (const Colour &colour : colours.table)
            file += colourBytes(colour, variant.entryBits);

    // One byte array per pixel in file order, so tgaPackets() compares whole pixels whatever their
    // size, and mapped and direct pictures share the code below.
    std::vector<QByteArray> stored;
    for (int row = 0; row < picture.height; ++row)
        for (int column = 0; column < picture.width; ++column) {
            const int y = variant.origin & 2 ? row : picture.height - 1 - row;
            const int x = variant.origin & 1 ? picture.width - 1 - column : column;
            if (!mapped) {
                stored.push_back(colourBytes(picture.colour(x, y), variant.depth));
                continue;
            }
            // Stored indices count from firstEntry, so it is added to each. The sum goes into one
            // byte, which limits how large firstEntry may be.
            int index = picture.at(x, y) + variant.firstEntry;
            // Spoils a single pixel: with 16 entries its index lies 36 above firstEntry, well
            // beyond the palette, while the reference keeps the colour that was meant.
            if (variant.damage == Damage::IndexOutOfRange && row == 3 && column == 5)
                index = variant.firstEntry + entries + 20;
            stored.push_back(QByteArray(1, char(index)));
        }
    const qsizetype pixelStart = file.size();
    if (variant.type >= 9)
        file += tgaPackets(stored, picture.width, variant.runsAcrossRows,
                           variant.damage == Damage::RunPastEnd ? 5 : 0);
    else
        for (const QByteArray &pixel : stored)
            file += pixel;
    return finished("variant.tga", file, {picture.pixels()}, pixelStart, file.size());
}

// ---------------------------------------------------------------------------------------------- BMP

namespace {

bool windowsHeader(int size)
{
    // Sizes not listed, 12 among them, are treated as OS/2 headers. That decides what compression
    // 3 and 4 stand for in bmp() and whether the masks and colour space are written.
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

/** BMP run-length data of one row: runs of equal values, absolute stretches of three and more. */
void bmpRunsOfRow(QByteArray &out, const std::vector<QByteArray> &values, int bits, int overrun)
{
    const int count = int(values.size());
    for (int i = 0; i < count;) {
        int same = 1;
        while (i + same < count && same < 255 && values[i + same] == values[i])
            ++same;
        int literal = 0;
        // Counts a stretch up to the next pair of equal values, and only where no run starts. The
        // limit of 255 comes from the length byte.
        if (same == 1)
            while (i + literal < count && literal < 255 &&
                   !(i + literal + 1 < count && values[i + literal] == values[i + literal + 1]))
                ++literal;
        // Absolute mode needs a length of at least 3, because a zero followed by 0, 1 or 2 is an
        // end of line, an end of picture or a jump. Shorter stretches fall through and are written
        // as runs of one value.
        if (literal >= 3) {
            out += '\0';
            out += char(literal);
            QByteArray stretch;
            if (bits == 4) {
                BitPacker packer(stretch);
                for (int j = 0; j < literal; ++j)
                    packer.put(quint8(values[i + j][0]), 4);
            } else {
                for (int j = 0; j < literal; ++j)
                    stretch += values[i + j];
            }
            // Absolute data is padded to an even number of bytes. Three 8-bit values take four;
            // three 4-bit ones fill two bytes, the spare half already zeroed by the packer, and
            // need no more.
            if (stretch.size() % 2)
                stretch += '\0';
            out += stretch;
            i += literal;
            // An absolute stretch would need extra data to run over the row, so the surplus is
            // added as a run of its own after it.
            if (i == count && overrun > 0) {
                out += char(overrun);
                out += values[count - 1];
            }
            continue;
        }
        out += char(same + (i + same == count ? overrun : 0));
        // With 4 bits a run alternates between the two halves of its byte, so both must hold the
        // index: 5 * 17 = 0x55. Otherwise the value is written as it is, one byte or the three of
        // a 24-bit colour.
        out += bits == 4 ? QByteArray(1, char(quint8(values[i][0]) * 17)) : values[i];
        i += same;
    }
}

/** White and black run lengths 0 to 13 as modified Huffman terminating codes: {code, length}. */
constexpr quint16 WhiteCodes[14][2] = {{0x35, 8}, {0x7, 6}, {0x7, 4}, {0x8, 4},  {0xB, 4},
                                       {0xC, 4},  {0xE, 4}, {0xF, 4}, {0x13, 5}, {0x14, 5},
                                       {0x7, 5},  {0x8, 5}, {0x8, 6}, {0x3, 6}};
// Both tables are looked up by run length directly and end at 13, the default width of pattern().
// A wider picture would also need make-up codes.
constexpr quint16 BlackCodes[14][2] = {{0x37, 10}, {0x2, 3}, {0x3, 2}, {0x2, 2}, {0x3, 3},
                                       {0x3, 4},   {0x2, 4}, {0x3, 5}, {0x5, 6}, {0x4, 6},
                                       {0x4, 7},   {0x5, 7}, {0x7, 7}, {0x4, 8}};

} // namespace

Written bmp(const BmpVariant &variant)
{
    // Compression 3 stands for bit fields under a Windows header and Huffman coding under an OS/2
    // one, so the kind of header has to be settled before the number is read.
    const bool os2 = !windowsHeader(variant.headerSize);
    const bool huffman = os2 && variant.compression == 3, rle24 = os2 && variant.compression == 4;
    const bool bitFields = !os2 && variant.compression == 3;
    const bool palette = variant.bits <= 8;
    // A coloursUsed of 0 means a full palette, so 4 bits give 16 entries.
    const int entries = !palette ? 0 : variant.coloursUsed ? variant.coloursUsed : 1 << variant.bits;

    // What the pixels hold exactly: a palette's colours, or the levels of each mask.
    quint32 masks[4] = {variant.masks[0], variant.masks[1], variant.masks[2], variant.masks[3]};
    if (!bitFields && variant.bits == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    if (!bitFields && variant.bits == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF,
        masks[3] = variant.fourthByte == FourthByte::Alpha ? 0xFF000000 : 0;
    // The top byte is set but no mask covers it, so the reference stays RGB: a reader must not
    // make an alpha channel of it.
    const quint32 filler =
        !bitFields && variant.bits == 32 && variant.fourthByte == FourthByte::Full ? 0xFF000000 : 0;
    const auto maskBits = [](quint32 mask) { return std::popcount(mask); };
    Colours colours;
    // White has to be entry 0 and black entry 1, since the Huffman loop below takes the index as
    // the colour of the run and starts with white.
    if (huffman)
        colours = {{{255, 255, 255, 255}, {0, 0, 0, 255}}, 3, 8};
    else if (palette)
        colours = rgb(entries);
    else if (variant.bits == 16) {
        // Each channel's levels follow from the number of bits in its mask, so a 5-6-5 layout gets
        // four levels per channel and 64 combinations, of which 16 are used.
        std::vector<std::vector<quint16>> levels;
        for (int channel = 0; channel < (masks[3] ? 4 : 3); ++channel)
            levels.push_back(levelsOf(maskBits(masks[channel])));
        colours = levelled(levels);
    } else {
        colours = rgb(16, masks[3] != 0);
    }
    const Indexed picture = pattern(colours);
    const int width = picture.width, height = picture.height;

    QByteArray info;
    put32(info, variant.headerSize);
    // The 12-byte header has 16-bit sizes and ends after the bit count, so it cannot express a
    // top-down picture or a compression.
    if (variant.headerSize == 12) {
        put16(info, width);
        put16(info, height);
        put16(info, 1);
        put16(info, variant.bits);
    } else {
        put32(info, width);
        // A negative height marks rows stored from the top. The loop over rows reads the same
        // flag.
        put32(info, variant.topDown ? quint32(-height) : quint32(height));
        put16(info, 1);
        put16(info, variant.bits);
        put32(info, variant.compression);
        put32(info, 0); // the size of the pixel data, filled in below
        put32(info, 2835);
        put32(info, 2835);
        put32(info, variant.coloursUsed);
        put32(info, 0);
        // OS/2's fields past 40 bytes stay zero; Windows' later headers carry the masks and a colour space.
        if (!os2) {
            for (quint32 mask : variant.masks)
                put32(info, mask);
            put32(info, variant.linkedProfile ? 0x4C494E4B : 0x73524742); // 'LINK' or 'sRGB'
            info += QByteArray(48, '\0');
            put32(info, 4); // rendering intent: pictures
            info += QByteArray(12, '\0');
        }
    }
    // Pads or cuts to the size the header claims, which lets one sequence serve them all. The
    // Windows fields add up to 40 + 16 + 4 + 48 + 4 + 12 = 124 bytes; a 40-byte header loses
    // everything from the masks on, and a 56-byte one keeps just the masks.
    info = info.leftJustified(variant.headerSize, '\0', true);
    QByteArray extra;
    // With a 40-byte header the masks do not fit inside, so red, green and blue follow it ahead of
    // the pixels; longer Windows headers hold them already.
    if (bitFields && variant.headerSize == 40)
        for (int channel = 0; channel < 3; ++channel)
            put32(extra, variant.masks[channel]);
    for (int entry = 0; entry < entries; ++entry) {
        const Colour &colour = colours.table[entry];
        extra += char(colour[2]);
        extra += char(colour[1]);
        extra += char(colour[0]);
        // Palette entries take four bytes, except after the 12-byte header, where they take three.
        if (variant.headerSize != 12)
            extra += '\0';
    }

    QByteArray pixels;
    for (int row = 0; row < height; ++row) {
        const int y = variant.topDown ? row : height - 1 - row;
        // Rows are counted as stored, so the overrun falls in the first row of the file, which is
        // the bottom one unless the picture is top-down.
        const int overrun = variant.damage == Damage::RunPastRow && row == 0 ? 3 : 0;
        std::vector<QByteArray> values;
        for (int x = 0; x < width; ++x) {
            int index = picture.at(x, y);
            if (variant.damage == Damage::IndexOutOfRange && row == 3 && x == 5)
                index = 200;
            const Colour &colour = picture.colour(x, y);
            QByteArray value;
            if (palette) {
                value = QByteArray(1, char(index));
            } else if (variant.bits == 24) {
                value = samples(colour[2], colour[1], colour[0]);
            } else {
                // The number of bits in a mask is taken as the channel's width and its trailing
                // zeros as the shift, so masks must be contiguous. For 0x03E0, a level of 156
                // narrows to 19 and lands at 19 << 5 = 0x260.
                quint32 packed = filler;
                for (int channel = 0; channel < 4; ++channel)
                    if (masks[channel])
                        packed |= narrowed(colour[channel], maskBits(masks[channel]))
                                  << std::countr_zero(masks[channel]);
                put16(value, packed & 0xFFFF);
                if (variant.bits == 32)
                    put16(value, packed >> 16);
            }
            values.push_back(value);
        }
        if (variant.compression == 1 || variant.compression == 2 || rle24) {
            bmpRunsOfRow(pixels, values, variant.compression == 2 ? 4 : 8, overrun);
            // The last row closes with the end-of-picture mark in place of an end of line; the
            // RunPastEnd step further down counts on those two bytes being there.
            pixels += row == height - 1 ? QByteArray("\0\1", 2) : QByteArray("\0\0", 2);
            continue;
        }
        QByteArray stored;
        if (huffman) {
            BitPacker packer(stored);
            // A coded row begins with a white run, of length 0 if its first pixel is black, and
            // then the colours alternate. The top row starts with index 3 % 2 = 1, so it opens
            // with the code for no white, followed by one black pixel.
            for (int x = 0, colour = 0; x <= width; colour ^= 1) {
                int run = 0;
                while (x + run < width && picture.at(x + run, y) == colour)
                    ++run;
                const auto &code = colour ? BlackCodes[run] : WhiteCodes[run];
                packer.put(code[0], code[1]);
                x += run;
                if (x == width)
                    break;
            }
        } else if (palette) {
            BitPacker packer(stored);
            for (const QByteArray &value : values)
                packer.put(quint8(value[0]), variant.bits);
        } else {
            for (const QByteArray &value : values)
                stored += value;
        }
        // Uncompressed rows are padded to four bytes: 13 pixels of 3 bytes make 39, and (39 + 3) /
        // 4 * 4 gives 40. Huffman rows end on a byte and get no more.
        if (!huffman)
            stored = stored.leftJustified((stored.size() + 3) / 4 * 4, '\0');
        pixels += stored;
    }
    if (variant.damage == Damage::RunPastEnd) {
        // Two more rows after the last one, before the end-of-picture mark.
        pixels.chop(2);
        // The first two zeros end the last real row in place of the mark just removed. Then come
        // five pixels of index 1, an end of line, five pixels of index 2 and the end of the
        // picture. This supposes run-length data with one-byte values.
        pixels += QByteArray("\0\0\x05\x01\0\0\x05\x02\0\1", 10);
    }

    const int offset = 14 + int(info.size() + extra.size());
    // The size of the pixel data is known only now. It lies at byte 20 of the header, so headers
    // too short to have the field are left alone.
    if (variant.headerSize >= 24)
        for (int i = 0; i < 4; ++i)
            info[20 + i] = char(quint32(pixels.size()) >> (8 * i));
    QByteArray profile;
    if (variant.linkedProfile) {
        // The profile's name follows the pixels; its place is counted from the start of the info header.
        profile =
            QByteArray("C:\\Windows\\System32\\spool\\drivers\\color\\sRGB Color Space Profile.icm") + '\0';
        const quint32 place = quint32(offset - 14 + pixels.size()), size = quint32(profile.size());
        for (int i = 0; i < 4; ++i) {
            // These fields lie at bytes 112 to 119, which exist only in the 124-byte header, so a
            // linked profile needs that size.
            info[112 + i] = char(place >> (8 * i));
            info[116 + i] = char(size >> (8 * i));
        }
    }
    QByteArray file("BM");
    put32(file, quint32(offset + pixels.size() + profile.size()));
    put32(file, 0);
    put32(file, offset);
    file += info + extra + pixels + profile;
    return finished("variant.bmp", file, {picture.pixels()}, offset, file.size());
}

// ---------------------------------------------------------------------------------------------- TIFF

namespace {

/** A file in memory for libtiff. */
struct MemoryFile
{
    QByteArray bytes;
    qint64 at = 0;

    static tmsize_t read(thandle_t handle, void *data, tmsize_t size)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        // A position at or past the end gives a length of 0, which libtiff takes as the end of the
        // file.
        const tmsize_t length = std::clamp<tmsize_t>(file->bytes.size() - file->at, 0, size);
        std::memcpy(data, file->bytes.constData() + file->at, std::size_t(length));
        file->at += length;
        return length;
    }
    static tmsize_t write(thandle_t handle, void *data, tmsize_t size)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        // libtiff may seek beyond the end and write there, so the array first grows with zeros up
        // to the end of the new data.
        if (file->at + size > file->bytes.size())
            file->bytes.append(QByteArray(file->at + size - file->bytes.size(), '\0'));
        std::memcpy(file->bytes.data() + file->at, data, std::size_t(size));
        file->at += size;
        return size;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto *file = static_cast<MemoryFile *>(handle);
        // The position may lie past the end without the file growing; the next write fills the gap
        // and a read returns nothing.
        const qint64 base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->bytes.size() : 0;
        file->at = base + qint64(offset);
        return toff_t(file->at);
    }
    // Nothing is released here: tiff() still needs the bytes after TIFFClose().
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return toff_t(static_cast<MemoryFile *>(handle)->bytes.size()); }
    // Returning 0 says that the file cannot be mapped, so libtiff keeps to the read function.
    static int map(thandle_t, void **, toff_t *) { return 0; }
    static void unmap(thandle_t, void *, toff_t) {}
};

/** The colours a TIFF variant holds exactly. */
Colours tiffColours(const TiffVariant &variant)
{
    const bool alpha = variant.extraSample >= 0;
    if (variant.photometric == PHOTOMETRIC_PALETTE)
        return rgb(1 << variant.bits);
    if (variant.photometric == PHOTOMETRIC_RGB || variant.photometric == PHOTOMETRIC_YCBCR) {
        if (variant.extraSample == EXTRASAMPLE_ASSOCALPHA) {
            // Colours that premultiply and divide back without rounding: multiples of 5 at alpha 51.
            Colours colours = rgb(16, true);
            for (std::size_t i = 0; i < colours.table.size(); ++i) {
                Colour &colour = colours.table[i];
                // Alpha cycles through 255, 51 and 0. At 51, which is a fifth of 255, a colour of
                // 70 is stored as 70 * 51 / 255 = 14 and divides back to 70. At alpha 0 the colour
                // is lost in premultiplying, so the reference has to hold 0 too.
                colour[3] = std::array<quint16, 3>{255, 51, 0}[i % 3];
                for (int channel = 0; channel < 3; ++channel)
                    colour[channel] = colour[3] ? quint16(colour[channel] / 5 * 5) : 0;
            }
            return colours;
        }
        return variant.bits == 16 ? wide(rgb(16, alpha)) : rgb(16, alpha);
    }
    if (variant.bits < 8)
        return levelled({levelsOf(variant.bits)});
    if (variant.bits == 12) {
        // The levels are 0x1111 apart, one hex digit repeated, so 12 and 16 bits express the same
        // fraction: level 3 is 0x3333 in the reference and 0x333 in the file.
        std::vector<quint16> levels;
        for (int level = 0; level < 16; ++level)
            levels.push_back(quint16(level * 4369)); // level * 273 of 4095
        return levelled({levels}, 16, 16);
    }
    return variant.bits == 16 ? wide(greys(16, alpha)) : greys(16, alpha);
}

/** A sample as the variant stores it, from the reference's 8- or 16-bit value. */
quint32 storedSample(const TiffVariant &variant, quint16 value, bool colourChannel)
{
    const bool isSigned = variant.sampleFormat == SAMPLEFORMAT_INT;
    switch (variant.bits) {
    case 12:
        return value / 4369 * 273;
    case 16:
        // Signed samples are shifted by half the range: 0 is stored as 0x8000 and 32768 as 0.
        return isSigned ? quint32(value - 32768) & 0xFFFF : value;
    case 32:
        if (variant.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            // Floating-point samples run from 0 to 1, and their bit pattern is returned in an
            // integer so that tiffArea() can copy it like any other sample.
            const float real = float(value) / 255.0f;
            quint32 bits;
            std::memcpy(&bits, &real, sizeof bits);
            return bits;
        }
        // Repeating the byte four times is exact scaling to 32 bits: 0x12 becomes 0x12121212 and
        // 255 the largest value. Flipping the top bit subtracts half the range for signed samples.
        return isSigned ? (value * 0x01010101u) ^ 0x80000000u : value * 0x01010101u;
    }
    if (isSigned)
        return quint32(value - 128) & 0xFF;
    const quint32 sample = narrowed(value, variant.bits);
    // White-is-zero inverts the colour but not the alpha, hence the flag. At 4 bits a reference of
    // 255 is stored as 0.
    return variant.photometric == PHOTOMETRIC_MINISWHITE && colourChannel ? (1u << variant.bits) - 1 - sample
                                                                          : sample;
}

/**
 * The stored samples of an area (a strip or a tile), one plane or all, rows starting on a byte;
 * what lies outside the picture is zero.
 */
QByteArray tiffArea(const Indexed &picture, const TiffVariant &variant, int plane, int left, int top,
                    int width, int height)
{
    const bool separate = variant.planar == PLANARCONFIG_SEPARATE;
    // With separate planes an area holds one sample per pixel; otherwise it holds all samples of a
    // pixel side by side.
    const int first = separate ? plane : 0, last = separate ? plane + 1 : variant.samples;
    QByteArray out;
    for (int y = top; y < top + height; ++y) {
        QByteArray row;
        {
            // The packer lives in a scope of its own, so its last partial byte is in row before
            // row is appended to out.
            BitPacker packer(row);
            for (int x = left; x < left + width; ++x)
                for (int sample = first; sample < last; ++sample) {
                    quint32 value = 0;
                    // Tiles are written whole, so at the right and bottom edge this loop goes past
                    // the picture, where at() and colour() must not be called.
                    if (x < picture.width && y < picture.height) {
                        const Colour &colour = picture.colour(x, y);
                        // Alpha is the last sample of a pixel, so the second for grey and the
                        // fourth for RGB. It is read from colour[3] in both cases.
                        const bool isAlpha = variant.extraSample >= 0 && sample == variant.samples - 1;
                        if (variant.photometric == PHOTOMETRIC_PALETTE)
                            value = quint32(picture.at(x, y));
                        else if (isAlpha)
                            value = storedSample(variant, colour[3], false);
                        else if (variant.extraSample == EXTRASAMPLE_ASSOCALPHA)
                            value = storedSample(variant, quint16(colour[sample] * colour[3] / 255), true);
                        else
                            value = storedSample(variant, colour[variant.samples <= 2 ? 0 : sample], true);
                    }
                    if (variant.bits <= 12) {
                        packer.put(value, variant.bits);
                        continue;
                    }
                    // Wider samples in the machine's order, which libtiff records in the header.
                    const std::size_t size = std::size_t(variant.bits / 8);
                    // Copies the first bytes of value as they lie in memory. For 16 bits these are
                    // its low half on a little-endian machine, the byte order entryOf() expects as
                    // well.
                    row.append(reinterpret_cast<const char *>(&value), qsizetype(size));
                }
        }
        out += row;
    }
    return out;
}

constexpr ttag_t PrivateTag = 65000;

void writeTiffPage(TIFF *file, const Indexed &picture, const TiffVariant &variant, int page)
{
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, variant.bits);
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, variant.samples);
    TIFFSetField(file, TIFFTAG_SAMPLEFORMAT, variant.sampleFormat);
    TIFFSetField(file, TIFFTAG_PLANARCONFIG, variant.planar);
    // The compression has to be set before the JPEG settings and the predictor below, because
    // libtiff knows those tags only while the codec that owns them is chosen.
    TIFFSetField(file, TIFFTAG_COMPRESSION, variant.compression);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, variant.photometric);
    if (variant.compression == COMPRESSION_JPEG) {
        TIFFSetField(file, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(file, TIFFTAG_YCBCRSUBSAMPLING, variant.subsampling, variant.subsampling);
        // Lets the strips and tiles be handed over as RGB even where the file stores YCbCr;
        // libtiff converts and subsamples them itself.
        TIFFSetField(file, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (variant.predictor != PREDICTOR_NONE)
        TIFFSetField(file, TIFFTAG_PREDICTOR, variant.predictor);
    if (variant.extraSample >= 0) {
        const uint16_t extra = uint16_t(variant.extraSample);
        TIFFSetField(file, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (variant.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map[3];
        // Colour map entries have 16 bits, and 257 repeats the byte: 17 becomes 0x1111, so a
        // reader gets 17 back whether it divides or keeps the high byte.
        for (int channel = 0; channel < 3; ++channel)
            for (const Colour &colour : picture.colours.table)
                map[channel].push_back(uint16_t(colour[channel] * 257));
        TIFFSetField(file, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    if (variant.unknownTag) {
        static const TIFFFieldInfo metadata = {PrivateTag,   -1, -1, TIFF_ASCII,
                                               FIELD_CUSTOM, 1,  0,  const_cast<char *>("Metadata")};
        // The tag has to be registered with this open file before TIFFSetField() accepts it.
        TIFFMergeFieldInfo(file, &metadata, 1);
        TIFFSetField(file, PrivateTag, "<Metadata/>");
    }
    if (variant.pages > 1) {
        TIFFSetField(file, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(file, TIFFTAG_PAGENUMBER, page, variant.pages);
    }
    const int planes = variant.planar == PLANARCONFIG_SEPARATE ? variant.samples : 1;
    if (variant.tiled) {
        TIFFSetField(file, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(file, TIFFTAG_TILELENGTH, 16);
        for (int plane = 0; plane < planes; ++plane)
            for (int top = 0; top < picture.height; top += 16)
                for (int left = 0; left < picture.width; left += 16) {
                    QByteArray tile = tiffArea(picture, variant, plane, left, top, 16, 16);
                    TIFFWriteEncodedTile(file, TIFFComputeTile(file, left, top, 0, uint16_t(plane)),
                                         tile.data(), tile.size());
                }
    } else {
        // Two rows per strip split the 7-row picture into four strips, the last of a single row.
        // JPEG gets 16 rows, a whole number of 8-row blocks even when chroma is halved, so 21 rows
        // make strips of 16 and 5.
        const int rows = variant.compression == COMPRESSION_JPEG ? 16 : 2;
        TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, rows);
        for (int plane = 0; plane < planes; ++plane)
            for (int top = 0; top < picture.height; top += rows) {
                QByteArray strip = tiffArea(picture, variant, plane, 0, top, picture.width,
                                            std::min(rows, picture.height - top));
                TIFFWriteEncodedStrip(file, TIFFComputeStrip(file, uint32_t(top), uint16_t(plane)),
                                      strip.data(), strip.size());
            }
    }
    // Finishes this page and starts an empty one, so the next call sets its tags anew.
    TIFFWriteDirectory(file);
}

quint32 le32At(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    // Runs from the highest byte down, so that the lowest ends up in the low bits; the casts keep
    // bytes above 0x7F from being sign-extended.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

/**
 * Where the entry of a tag lies in the first directory of a little-endian TIFF, or in its last; -1 when that
 * directory has none.
 */
qsizetype entryOf(const QByteArray &bytes, ttag_t tag, bool lastPage = false)
{
    // A directory is a 2-byte count, entries of 12 bytes and a 4-byte offset of the next
    // directory, which is 0 after the last one. The arithmetic below follows from these sizes.
    const auto entriesAt = [&](qsizetype directory) {
        return qsizetype(quint8(bytes[directory]) | quint8(bytes[directory + 1]) << 8);
    };
    qsizetype directory = le32At(bytes, 4);
    while (lastPage && le32At(bytes, directory + 2 + 12 * entriesAt(directory)) != 0)
        directory = le32At(bytes, directory + 2 + 12 * entriesAt(directory));
    for (qsizetype entry = 0; entry < entriesAt(directory); ++entry) {
        const qsizetype at = directory + 2 + 12 * entry;
        if (ttag_t(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) == tag)
            return at;
    }
    return -1;
}

/** Points the last strip of the first page past the end of the file. */
void moveLastStripPastEnd(QByteArray &bytes)
{
    if (const qsizetype at = entryOf(bytes, TIFFTAG_STRIPOFFSETS); at >= 0) {
        const quint32 count = le32At(bytes, at + 4);
        // An entry holds its count at byte 4 and its value at byte 8. A single offset is stored
        // right there; several lie elsewhere and the value points to them. With four strips the
        // last one is 4 * 3 = 12 bytes into that list, each offset taken as 32 bits.
        const qsizetype last = count == 1 ? at + 8 : le32At(bytes, at + 8) + 4 * (count - 1);
        const quint32 pastEnd = quint32(bytes.size() + 1000);
        for (int i = 0; i < 4; ++i)
            bytes[last + i] = char(pastEnd >> (8 * i));
    }
}

} // namespace

Written tiff(const TiffVariant &variant)
{
    const bool large = variant.tiled || variant.compression == COMPRESSION_JPEG;
    MemoryFile memory;
    TIFF *file =
        TIFFClientOpen("variant.tif", "w", &memory, MemoryFile::read, MemoryFile::write, MemoryFile::seek,
                       MemoryFile::close, MemoryFile::size, MemoryFile::map, MemoryFile::unmap);
    std::vector<Pixels> pages;
    for (int page = 0; page < variant.pages; ++page) {
        // Tiles and JPEG's blocks want a picture larger than one of them.
        const Indexed picture = pattern(tiffColours(variant), large ? 37 : 13, large ? 21 : 7, 13, page);
        writeTiffPage(file, picture, variant, page);
        pages.push_back(picture.pixels());
    }
    // Closing writes out what libtiff still holds, so the patches below and the copy of the bytes
    // must come after it.
    TIFFClose(file);
    if (variant.damage == Damage::StripOffsetPastEnd)
        moveLastStripPastEnd(memory.bytes);
    if (variant.relabelledAs)
        memory.bytes[entryOf(memory.bytes, TIFFTAG_COMPRESSION, true) + 8] = char(variant.relabelledAs);
    // The pixel range starts after the 8-byte file header and runs to the end, directories
    // included.
    Written written = finished("variant.tif", memory.bytes, pages, 8, memory.bytes.size());
    // A relabelled page decodes to whatever another compression's decoder makes of it, if anything.
    written.lossy = variant.compression == COMPRESSION_JPEG && (!variant.relabelledAs || variant.pages > 1);
    return written;
}

// ---------------------------------------------------------------------------------------------- PNM

Written pnm(const PnmVariant &variant)
{
    // Types 1 to 3 are the plain text forms of 4 to 6, in the order bitmap, grey, colour, so the
    // remainder by 3 gives the kind for both.
    const bool bitmap = variant.type % 3 == 1, grey = variant.type % 3 == 2, plain = variant.type <= 3;
    const int maxval = bitmap ? 1 : variant.maxval;
    std::vector<quint16> levels;
    if (maxval == 1)
        levels = levelsOf(1);
    else if (maxval == 1000)
        levels = {0, 51, 102, 153, 204, 255}; // 0, 200, ..., 1000 of 1000
    Colours colours;
    if (bitmap)
        colours = {{{255, 255, 255, 255}, {0, 0, 0, 255}}, 1, 8}; // a set bit is black
    else if (!levels.empty())
        colours = grey ? levelled({levels}) : levelled({levels, levels, levels});
    else
        colours = grey ? greys(16) : rgb(16);
    if (maxval == 65535)
        colours = wide(colours);
    const Indexed picture = pattern(colours);

    const auto sample = [&](quint16 value) -> quint32 {
        // At 65535 the table is already in 16 bits, made so by wide(), and must not be scaled
        // again.
        return maxval == 65535 ? value : quint32(value) * quint32(maxval) / 255;
    };
    const Separators style = variant.separators;
    QByteArray file = "P" + QByteArray::number(variant.type);
    const QByteArray tokens[] = {QByteArray::number(picture.width), QByteArray::number(picture.height),
                                 QByteArray::number(maxval)};
    // A bitmap has no maxval, so its header stops after the height.
    for (int token = 0; token < (bitmap ? 2 : 3); ++token) {
        if (style == Separators::Generous)
            file += token % 2 ? " \t\r\n\n  " : "\r\n\t ";
        else if (style == Separators::Comments)
            file += token == 1 ? " # the height follows\n" : "\n# a comment line\n";
        else
            file += token == 0 ? "\n" : " ";
        file += tokens[token];
    }
    // Exactly one whitespace character may stand between the header and binary pixels: a second
    // one would be read as the first sample.
    file += '\n';
    const qsizetype pixelStart = file.size();

    std::vector<quint32> samples;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (bitmap) {
                // The index itself is the stored bit, as entry 1 of the bitmap's colours is black.
                samples.push_back(quint32(picture.at(x, y)));
                continue;
            }
            const Colour &colour = picture.colour(x, y);
            for (int channel = 0; channel < (grey ? 1 : 3); ++channel)
                samples.push_back(sample(colour[channel]));
        }
    const int perRow = int(samples.size()) / picture.height;
    if (plain) {
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const bool rowEnd = (i + 1) % perRow == 0;
            file += QByteArray::number(samples[i]);
            // Samples within a row touch each other, which can be read back only where each is a
            // single digit, as in a bitmap.
            if (style == Separators::DigitsJoined)
                file += rowEnd ? "\n" : "";
            else if (style == Separators::Generous)
                file += rowEnd ? " \r\n" : i % 3 ? "  " : " \t";
            else if (style == Separators::Comments)
                file += rowEnd ? "\n" : " ";
            else
                file += ' ';
        }
    } else if (bitmap) {
        for (int y = 0; y < picture.height; ++y) {
            // A packer per row pads each row to a byte when it goes out of scope: 13 pixels take
            // two bytes, the last three bits zero.
            BitPacker packer(file);
            for (int x = 0; x < picture.width; ++x)
                packer.put(samples[std::size_t(y) * perRow + x], 1);
        }
    } else {
        for (quint32 value : samples) {
            // Above 255 a sample takes two bytes with the high one first, the opposite of put16().
            if (maxval > 255)
                file += char(value >> 8);
            file += char(value & 0xFF);
        }
    }
    return finished("variant." + QString(bitmap ? "pbm"
                                         : grey ? "pgm"
                                                : "ppm"),
                    file, {picture.pixels()}, pixelStart, file.size());
}

// ---------------------------------------------------------------------------------------------- GIF

namespace {

/**
 * GIF's LZW data of the indices in sub-blocks: every index a code of its own, with a clear code often enough
 * that the decoder's table never grows past the first code width.
 */
QByteArray gifData(const std::vector<int> &indices, int minimumCodeSize, bool undefinedCode)
{
    const int clear = 1 << minimumCodeSize, width = minimumCodeSize + 1;
    QByteArray codes;
    quint32 buffer = 0;
    int count = 0;
    const auto put = [&](int code) {
        // GIF fills bytes from the lowest bit up, so BitPacker, which starts at the highest,
        // cannot serve here.
        buffer |= quint32(code) << count;
        for (count += width; count >= 8; count -= 8, buffer >>= 8)
            codes += char(buffer & 0xFF);
    };
    put(clear);
    int sinceClear = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // The decoder adds an entry for each code after the first, from clear + 2 on. With a
        // minimum size of 2, clear is 4: after two codes only entry 6 exists, and the table is
        // cleared before codes of 4 bits would be needed.
        if (sinceClear == clear - 2) {
            put(clear);
            sinceClear = 0;
        }
        // After one code the decoder knows codes up to clear + 2: the largest code is not yet defined.
        put(undefinedCode && i == 1 ? (1 << width) - 1 : indices[i]);
        ++sinceClear;
    }
    put(clear + 1);
    if (count > 0)
        codes += char(buffer & 0xFF);

    QByteArray blocks(1, char(minimumCodeSize));
    // A sub-block is a length byte and up to 255 bytes of data; the zero appended at the end is
    // the empty block that closes the list.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        blocks += char(block.size());
        blocks += block;
    }
    return blocks + '\0';
}

/** The rows of an interlaced frame: four passes of a first row and a step. */
constexpr int Interlace[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

QByteArray gifTable(const std::vector<Colour> &colours)
{
    QByteArray table;
    for (const Colour &colour : colours)
        table += samples(colour[0], colour[1], colour[2]);
    return table;
}

} // namespace

Written gif(const GifVariant &variant)
{
    // A side of 0 selects the picture of runs at 13 by 7. For every colour, 16 by 16 squares of
    // one pixel give 256 different indices when the table has 256 entries, since the step of 5 is
    // odd.
    const int side = variant.everyColour ? 1 : variant.squares;
    const int columns = variant.everyColour ? 16 : 4, rows = variant.everyColour ? 16 : 2;
    const int screenWidth = side ? columns * side : 13, screenHeight = side ? rows * side : 7;
    const int size = 1 << variant.tableBits;
    const int transparentIndex = 3; // the first run's
    // Outside a small first frame the screen shows its background: that colour is the transparent one, so
    // readers that show the background colour and readers that show nothing agree.
    const bool transparent = variant.transparent || variant.smallFirstFrame;
    Colours colours = variant.grey ? greys(size) : rgb(size);
    if (transparent) {
        // The reference becomes RGBA even for grey tables. Entry 3 must exist, so a transparent
        // variant needs at least 2 table bits.
        colours.channels = 4;
        colours.table[transparentIndex][3] = 0;
    }
    // The header stores the exponent less one: 16 colours have 4 table bits and are written as 3.
    const int tableSize = variant.tableBits - 1;
    QByteArray file(variant.gif89a ? "GIF89a" : "GIF87a");
    put16(file, screenWidth);
    put16(file, screenHeight);
    file += char((variant.globalTable ? 0x80 | tableSize : 0) | tableSize << 4);
    file += char(variant.smallFirstFrame ? transparentIndex : 0); // background
    file += '\0';                                                 // aspect ratio
    if (variant.globalTable) {
        // Under a local table, colours of its own that must not be used.
        Colours global = rgb(size + 7);
        global.table.erase(global.table.begin(), global.table.begin() + 7);
        file += gifTable(variant.localTable ? global.table : colours.table);
    }
    if (variant.frames > 1 && variant.gif89a)
        file += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);

    std::vector<Pixels> frames;
    qsizetype pixelStart = 0, pixelEnd = 0;
    for (int frame = 0; frame < variant.frames; ++frame) {
        const bool small = variant.smallFirstFrame && frame == 0;
        // A frame of 9 by 5 at 2, 1 leaves a margin on all four sides of the 13 by 7 screen, so a
        // reader that ignores the offset is caught.
        const int left = small ? 2 : 0, top = small ? 1 : 0;
        const Indexed picture =
            side ? squares(colours, side, columns, rows, frame)
                 : pattern(colours, small ? 9 : screenWidth, small ? 5 : screenHeight, 13, frame);
        if (variant.gif89a) {
            file += QByteArray("\x21\xF9\x04", 3);
            file += char(1 << 2 | (transparent ? 1 : 0)); // disposal: leave the frame in place
            put16(file, 10 * (frame + 1));                // hundredths of a second
            file += char(transparent ? transparentIndex : 0);
            file += '\0';
        }
        file += ',';
        put16(file, left);
        put16(file, top);
        put16(file, picture.width);
        put16(file, picture.height);
        file += char((variant.localTable ? 0x80 | tableSize : 0) | (variant.interlaced ? 0x40 : 0));
        if (variant.localTable)
            file += gifTable(colours.table);

        std::vector<int> rows;
        // Rows are gathered in the order they are stored. For 7 rows the passes give 0, then 4,
        // then 2 and 6, then 1, 3 and 5.
        if (variant.interlaced)
            for (const auto &pass : Interlace)
                for (int y = pass[0]; y < picture.height; y += pass[1])
                    rows.push_back(y);
        else
            for (int y = 0; y < picture.height; ++y)
                rows.push_back(y);
        std::vector<int> indices;
        for (int y : rows)
            for (int x = 0; x < picture.width; ++x)
                indices.push_back(picture.at(x, y));
        if (variant.damage == Damage::IndexOutOfRange)
            indices[40] = 200;
        // An index of 200 does not fit the codes of a small table, so the damaged picture is
        // written with 8-bit indices. Otherwise the size is at least 2, the smallest GIF allows,
        // even for a table of two colours.
        const int codeSize = variant.damage == Damage::IndexOutOfRange ? 8 : std::max(2, variant.tableBits);
        // The pixel range covers the first frame alone, so truncated() cuts inside it whatever the
        // number of frames.
        if (frame == 0)
            pixelStart = file.size();
        file += gifData(indices, codeSize, variant.damage == Damage::LaterFrame && frame == 1);
        if (frame == 0)
            pixelEnd = file.size();

        Pixels shown = picture.pixels();
        if (small) {
            // Outside the first frame the screen shows nothing.
            Pixels screen{screenWidth, screenHeight, 4, 8,
                          std::vector<quint16>(screenWidth * screenHeight * 4)};
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    for (int channel = 0; channel < 4; ++channel)
                        screen.samples[((y + top) * screenWidth + x + left) * 4 + channel] =
                            shown.at(x, y, channel);
            shown = screen;
        }
        if (!frames.empty()) {
            // A transparent pixel of a later frame shows what the frame before left there.
            const Pixels &before = frames.back();
            for (int y = 0; y < shown.height; ++y)
                for (int x = 0; x < shown.width; ++x)
                    if (shown.channels == 4 && shown.at(x, y, 3) == 0)
                        for (int channel = 0; channel < 4; ++channel)
                            shown.samples[(std::size_t(y) * shown.width + x) * 4 + channel] =
                                before.at(x, y, channel);
        }
        frames.push_back(shown);
    }
    file += ';';
    return finished("variant.gif", file, frames, pixelStart, pixelEnd);
}

// ---------------------------------------------------------------------------------------------- PCX

namespace {

/** PCX runs of up to 63 equal bytes; a lone byte of 0xC0 or more needs a run of one. */
void pcxRuns(QByteArray &out, const QByteArray &bytes, int overrun)
{
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype same = 1;
        while (i + same < bytes.size() && same < 63 && bytes[i + same] == bytes[i])
            ++same;
        // The count has six bits, so the overrun is cut to what still fits: after 60 equal bytes
        // only 3 can be added.
        const int extra =
            overrun > 0 && i + same == bytes.size() ? std::min<int>(overrun, 63 - int(same)) : 0;
        // Bytes from 0xC0 up are read as a count, so a lone 0xC5 has to be written as 0xC1 0xC5.
        // Lower lone bytes stand for themselves.
        if (same + extra > 1 || quint8(bytes[i]) >= 0xC0)
            out += char(0xC0 | (same + extra));
        out += bytes[i];
        i += same;
    }
}

} // namespace

Written pcx(const PcxVariant &variant)
{
    // The long picture has runs of up to 63 pixels, the most a PCX count can hold, in lines of
    // 2017 pixels.
    const int width = variant.longRuns ? 2017 : 13, height = variant.longRuns ? 3 : 7;
    Colours colours;
    if (variant.bits == 1 && variant.planes == 1)
        colours = {{{0, 0, 0, 255}, {255, 255, 255, 255}}, 3, 8};
    else if (variant.planes == 3)
        colours = rgb(variant.longRuns ? 64 : 16);
    else
        colours = rgb(1 << (variant.bits * variant.planes));
    const Indexed picture = pattern(colours, width, height, variant.longRuns ? 63 : 13);

    const int needed = (width * variant.bits + 7) / 8;
    // Lines have an even number of bytes: 13 pixels of 8 bits take 14. The damaged variant
    // declares half of what is needed, 6 bytes, and its lines are cut to that below, so header and
    // data still agree.
    const int bytesPerLine = variant.damage == Damage::ShortLines ? needed / 2 : (needed + 1) / 2 * 2;
    QByteArray header;
    header += '\x0A';
    header += char(variant.version);
    header += '\x01';
    header += char(variant.bits);
    // The window is given by its first and last pixel, so width and height are stored less one.
    for (int value : {0, 0, width - 1, height - 1, 72, 72})
        put16(header, value);
    QByteArray map; // the header's 16 colours; version 3 says it has none
    if (variant.version != 3 && variant.planes != 3)
        for (std::size_t entry = 0; entry < std::min<std::size_t>(16, colours.table.size()); ++entry)
            map += samples(colours.table[entry][0], colours.table[entry][1], colours.table[entry][2]);
    // The 16 colours take 48 bytes whether they are given or not, as the fields after them have
    // fixed places.
    header += map.leftJustified(48, '\0', true);
    header += '\0';
    header += char(variant.planes);
    put16(header, bytesPerLine);
    put16(header, 1); // colour
    header = header.leftJustified(128, '\0');

    QByteArray lines;
    for (int y = 0; y < height; ++y) {
        QByteArray line;
        for (int plane = 0; plane < variant.planes; ++plane) {
            QByteArray stored;
            {
                BitPacker packer(stored);
                for (int x = 0; x < width; ++x) {
                    const int index = picture.at(x, y);
                    if (variant.planes == 3)
                        packer.put(picture.colour(x, y)[plane], 8);
                    else
                        packer.put(variant.bits == 1 ? index >> plane & 1 : index, variant.bits);
                }
            }
            line += stored.leftJustified(bytesPerLine, '\0', true);
        }
        lines += line;
    }
    QByteArray file = header;
    if (variant.damage == Damage::RunPastRow) {
        pcxRuns(file, lines, 0); // runs go on across the ends of lines
    } else {
        // A line covers all its planes, so a run may go on from one plane to the next but not from
        // one line to the next.
        const qsizetype lineLength = qsizetype(bytesPerLine) * variant.planes;
        for (int y = 0; y < height; ++y)
            pcxRuns(file, lines.mid(y * lineLength, lineLength),
                    variant.damage == Damage::RunPastEnd && y == height - 1 ? 5 : 0);
    }
    const qsizetype pixelEnd = file.size();
    if (variant.bits == 8 && variant.planes == 1) {
        // A 256-colour palette follows the pixels, announced by this byte. It stays outside the
        // pixel range, and its red, green, blue entries have the layout of a GIF table.
        file += '\x0C';
        file += gifTable(colours.table);
    }
    return finished("variant.pcx", file, {picture.pixels()}, 128, pixelEnd);
}

// ---------------------------------------------------------------------------------------------- JPEG

namespace {

VImage imageOf(const Pixels &pixels)
{
    // Samples are cut to 8 bits, so this takes 8-bit references alone.
    std::vector<quint8> bytes(pixels.samples.begin(), pixels.samples.end());
    // libvips does not copy the memory it is given, and bytes ends with this function, so
    // copy_memory() has to make a picture that owns its pixels before returning.
    return VImage::new_from_memory(bytes.data(), bytes.size(), pixels.width, pixels.height, pixels.channels,
                                   VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

} // namespace

Written jpegWithRestarts(bool garbage)
{
    const Pixels original = pattern(rgb(16), 37, 21).pixels();
    // A restart interval of 1 puts a marker after each coded unit, which gives the small picture
    // plenty of places to resume from.
    QByteArray file = bytesOf(
        imageOf(original).jpegsave_buffer(VImage::option()->set("Q", 90)->set("restart_interval", 1)));
    // libvips reads the buffer when asked for pixels, so before the garbage goes in.
    const Pixels clean = *pixelsOf(VImage::new_from_buffer(file.constData(), std::size_t(file.size()), ""));
    const qsizetype scan = file.indexOf("\xFF\xDA");
    // The entropy-coded data starts after the scan header, whose length is stored high byte first
    // and includes its own two bytes but not the marker.
    const qsizetype pixelStart = scan + 2 + (quint8(file[scan + 2]) << 8 | quint8(file[scan + 3]));
    if (garbage) {
        int markers = 0;
        for (qsizetype at = pixelStart; at + 1 < file.size(); ++at)
            if (quint8(file[at]) == 0xFF && (quint8(file[at + 1]) & 0xF8) == 0xD0 && ++markers == 3) {
                file.insert(at, QByteArray("\x12\x34\x56\x78\x9A", 5));
                break;
            }
    }
    return finished("variant.jpg", file, {clean}, pixelStart, file.size() - 2);
}

Written jpeg2000(Jpeg2000Damage damage)
{
    // 256 by 192 in tiles of 64 makes 4 * 3 = 12 tiles, which provides for the parts 5 to 8 that
    // the damage below picks out.
    const Pixels original = pattern(rgb(16), 256, 192, 29).pixels();
    QByteArray file = bytesOf(imageOf(original).jp2ksave_buffer(
        VImage::option()->set("lossless", true)->set("tile_width", 64)->set("tile_height", 64)));
    const qsizetype codestream = file.indexOf("\xFF\x4F\xFF\x51");
    std::vector<qsizetype> parts; // where each tile part's SOT marker starts
    // Coded JPEG 2000 data never holds 0xFF followed by a byte above 0x8F, so within the
    // codestream this pair marks the start of a tile part.
    for (qsizetype at = file.indexOf("\xFF\x90", codestream); at >= 0; at = file.indexOf("\xFF\x90", at + 2))
        parts.push_back(at);
    // Overwrites four bytes in place, high byte first, unlike the put32() above, which appends in
    // little-endian order.
    const auto put32 = [&](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char(value >> (24 - 8 * i));
    };
    const qsizetype siz = codestream + 2;
    switch (damage) {
    case Jpeg2000Damage::None:
        break;
    case Jpeg2000Damage::OffsetInGrid:
        // Moves the bottom edge and the top offset by the same 7 rows, so the picture is still 199
        // - 7 = 192 rows high but no longer starts at the grid's origin.
        put32(siz + 10, 192 + 7); // Ysiz
        put32(siz + 18, 7);       // YOsiz
        break;
    case Jpeg2000Damage::CutAtTile:
        // Leaves the first five tile parts whole, without an end marker; the next case cuts at the
        // same place and adds one.
        file.truncate(parts[5]);
        break;
    case Jpeg2000Damage::CutAtTileEnded:
        file = file.left(parts[5]) + "\xFF\xD9";
        break;
    case Jpeg2000Damage::CutInTile:
        file.truncate((parts[5] + parts[6]) / 2);
        break;
    case Jpeg2000Damage::MissingTile:
        file.remove(parts[7], parts[8] - parts[7]);
        break;
    case Jpeg2000Damage::OpenLastPart:
        // The part's length lies 6 bytes after the start of its marker, and 0 means that it
        // reaches to the end of the data. Cutting it in half then contradicts no stored length.
        put32(parts.back() + 6, 0);
        file.truncate((parts.back() + file.size()) / 2);
        break;
    case Jpeg2000Damage::NoEnd:
        // Drops the two bytes of the end marker and leaves the tiles untouched.
        file.chop(2);
        break;
    }
    return finished("variant.jp2", file, {original}, parts.front(), file.size());
}

Written truncated(Written file)
{
    // Works on its own copy and keeps the frames, so the result still tells what the whole file
    // would have shown.
    file.bytes.truncate((file.pixelStart + file.pixelEnd) / 2);
    return file;
}

std::optional<Pixels> pixelsOf(const VImage &picture)
{
    const VipsBandFormat format = picture.format();
    // Anything but 8- or 16-bit unsigned samples in at most four bands has no form in Pixels and
    // gives an empty result, so a caller that dereferences it at once must know its format.
    if ((format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT) || picture.bands() > 4)
        return std::nullopt;
    Pixels pixels{
        picture.width(), picture.height(), picture.bands(), format == VIPS_FORMAT_UCHAR ? 8 : 16, {}};
    // Evaluates the picture into one block of memory, which data points into, so this image has to
    // live until the samples are copied.
    const VImage memory = picture.copy_memory();
    // The first factor is widened so that the product is computed in std::size_t and cannot
    // overflow an int for a large picture.
    const std::size_t count = std::size_t(pixels.width) * pixels.height * pixels.channels;
    if (format == VIPS_FORMAT_UCHAR) {
        const auto *data = static_cast<const quint8 *>(memory.data());
        pixels.samples.assign(data, data + count);
    } else {
        const auto *data = static_cast<const quint16 *>(memory.data());
        pixels.samples.assign(data, data + count);
    }
    return pixels;
}

} // namespace iview::test
