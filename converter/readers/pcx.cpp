#include "readers/pcx.h"

#include "base/byteorder.h"

#include <array>
#include <cstdint>

namespace iview {

namespace {

constexpr std::size_t HeaderLength = 128;
constexpr std::size_t PaletteLength = 769; // the 0x0C marker and 256 colours of three bytes
constexpr unsigned NoHeaderPalette = 3;    // the version that says the header holds no colours

using Colour = std::array<unsigned char, 3>;

// The colours a file of 16 or fewer colours without its own get: the usual 16 of the EGA.
constexpr std::array<Colour, 16> StandardColours = {{{0, 0, 0},
                                                     {0, 0, 170},
                                                     {0, 170, 0},
                                                     {0, 170, 170},
                                                     {170, 0, 0},
                                                     {170, 0, 170},
                                                     {170, 85, 0},
                                                     {170, 170, 170},
                                                     {85, 85, 85},
                                                     {85, 85, 255},
                                                     {85, 255, 85},
                                                     {85, 255, 255},
                                                     {255, 85, 85},
                                                     {255, 85, 255},
                                                     {255, 255, 85},
                                                     {255, 255, 255}}};

bool knownLayout(unsigned bits, unsigned planes)
{
    return (bits == 1 && planes >= 1 && planes <= 4) || (bits == 2 && planes == 1) ||
           (bits == 4 && planes == 1) || (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
}

/** The run-length (or stored) pixels as lines of planes x bytesPerLine bytes; or why they cannot be had. */
std::variant<std::vector<unsigned char>, std::string>
unpack(const unsigned char *file, std::size_t size, std::uint64_t total, bool runLength, std::size_t &end)
{
    std::size_t at = HeaderLength;
    // A byte of the file gives one pixel byte, or 63 as the second byte of a run: a header that promises
    // more than that is refused before a byte is set aside for it.
    const std::uint64_t stored = size - at, mostUnpacked = runLength ? stored * 63 : stored;
    if (total > mostUnpacked)
        return std::string("the pixels are cut short");
    std::vector<unsigned char> lines;
    if (!runLength) {
        lines.assign(file + at, file + at + total);
        end = at + total;
        return lines;
    }
    lines.reserve(total);
    while (lines.size() < total) {
        if (at >= size)
            return std::string("the pixels are cut short");
        unsigned char value = file[at++];
        std::uint64_t count = 1;
        if ((value & 0xC0) == 0xC0) {
            count = value & 0x3F;
            if (at >= size)
                return std::string("the pixels are cut short");
            value = file[at++];
        }
        // Runs may go on across the end of a line, not past the end of the picture.
        if (count > total - lines.size())
            return std::string("a run reaches past the end of the picture");
        lines.insert(lines.end(), count, value);
    }
    end = at;
    return lines;
}

} // namespace

RasterRead decodePcx(const unsigned char *file, std::size_t size)
{
    if (size < HeaderLength)
        return std::string("the PCX header is cut short");
    const unsigned version = file[1], encoding = file[2], bits = file[3], planes = file[65];
    const std::uint64_t width = le16(file + 8) - std::uint64_t{le16(file + 4)} + 1;
    const std::uint64_t height = le16(file + 10) - std::uint64_t{le16(file + 6)} + 1;
    const std::uint64_t bytesPerLine = le16(file + 66);
    if (!knownLayout(bits, planes))
        return std::to_string(planes) + " planes of " + std::to_string(bits) + " bits is not a PCX layout";
    if (bytesPerLine < (width * bits + 7) / 8)
        return "its lines of " + std::to_string(bytesPerLine) + " bytes are too short for " +
               std::to_string(width) + " pixels";

    std::size_t end = 0;
    auto unpacked = unpack(file, size, bytesPerLine * planes * height, encoding != 0, end);
    if (auto *problem = std::get_if<std::string>(&unpacked))
        return *problem;
    const std::vector<unsigned char> &lines = std::get<std::vector<unsigned char>>(unpacked);

    // The colours of an indexed picture: the 256 after the pixels, or the 16 in the header.
    const bool indexed = planes * bits <= 8;
    std::vector<Colour> palette;
    if (bits == 8 && planes == 1) {
        if (size - end < PaletteLength || file[size - PaletteLength] != 0x0C)
            return std::string("the 256-colour palette at its end is missing");
        for (std::size_t i = 0; i < 256; ++i) {
            const unsigned char *entry = file + size - PaletteLength + 1 + 3 * i;
            palette.push_back({entry[0], entry[1], entry[2]});
        }
    } else if (indexed) {
        for (std::size_t i = 0; i < 16; ++i) {
            const unsigned char *entry = file + 16 + 3 * i;
            palette.push_back(version == NoHeaderPalette ? StandardColours[i]
                                                         : Colour{entry[0], entry[1], entry[2]});
        }
        // One bit in one plane is black and white unless the header gives two colours of its own.
        if (bits == 1 && planes == 1 && (version == NoHeaderPalette || palette[0] == palette[1]))
            palette = {{0, 0, 0}, {255, 255, 255}};
    }

    Raster raster;
    raster.width = static_cast<std::uint32_t>(width);
    raster.height = static_cast<std::uint32_t>(height);
    raster.bands = planes == 4 && bits == 8 ? 4 : 3;
    raster.samples.resize(width * height * static_cast<std::uint64_t>(raster.bands));
    unsigned char *out = raster.samples.data();
    const std::uint64_t lineLength = bytesPerLine * planes;
    for (std::uint64_t y = 0; y < height; ++y) {
        const unsigned char *line = lines.data() + y * lineLength;
        for (std::uint64_t x = 0; x < width; ++x) {
            if (!indexed) {
                for (unsigned plane = 0; plane < planes; ++plane)
                    *out++ = line[plane * bytesPerLine + x];
                continue;
            }
            unsigned index = 0;
            for (unsigned plane = 0; plane < planes; ++plane) {
                const std::uint64_t bit = x * bits;
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const unsigned value = (line[plane * bytesPerLine + bit / 8] >> shift) & ((1u << bits) - 1);
                index |= value << (plane * bits);
            }
            out = std::copy(palette[index].begin(), palette[index].end(), out);
        }
    }
    return raster;
}

} // namespace iview
