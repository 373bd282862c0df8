/*
 * Walks a PCX without decoding it: the header gives the number of bytes the picture must unpack
 * to, then the stored data is counted against that number. The checks run in file order and the
 * first problem found is returned as text. Each relies on the one before, as the header length is
 * checked before any field is read.
 */
#include "pcxcheck.h"

#include "byteorder.h"

#include <cstdint>

namespace iview {

namespace {

constexpr std::size_t HeaderLength = 128;
constexpr std::size_t PaletteLength = 769; // the 0x0C marker and 256 colours of three bytes

bool knownLayout(unsigned bits, unsigned planes)
{
    return (bits == 1 && planes >= 1 && planes <= 4) || (bits == 2 && planes == 1) ||
           (bits == 4 && planes == 1) || (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
}

} // namespace

std::optional<std::string> pcxDamage(const unsigned char *file, std::size_t size)
{
    if (size < HeaderLength)
        return "the PCX header is cut short";
    const unsigned encoding = file[2], bits = file[3], planes = file[65];
    const std::uint64_t width = le16(file + 8) - std::uint64_t{le16(file + 4)} + 1;
    const std::uint64_t height = le16(file + 10) - std::uint64_t{le16(file + 6)} + 1;
    const std::uint64_t bytesPerLine = le16(file + 66);
    if (!knownLayout(bits, planes))
        return std::to_string(planes) + " planes of " + std::to_string(bits) + " bits is not a PCX layout";
    // A row is counted for one plane and rounded up to whole bytes: 10 pixels of 1 bit need (10 +
    // 7) / 8 = 2.
    if (bytesPerLine < (width * bits + 7) / 8)
        return "its rows of " + std::to_string(bytesPerLine) + " bytes are too short for " +
               std::to_string(width) + " pixels";

    const std::uint64_t total = bytesPerLine * planes * height;
    std::uint64_t produced = 0;
    std::size_t at = HeaderLength;
    if (encoding == 0) {
        if (size - at < total)
            return std::string("the pixels are cut short");
        at += total;
    } else {
        while (produced < total) {
            if (at >= size)
                return std::string("the pixels are cut short");
            const unsigned byte = file[at++];
            std::uint64_t count = 1;
            // Two set top bits mark a run: 0xC5 0x07 stands for five bytes of 7. Only lengths
            // matter here, so the value is stepped over.
            if ((byte & 0xC0) == 0xC0) {
                count = byte & 0x3F;
                if (at >= size)
                    return std::string("the pixels are cut short");
                ++at;
            }
            if (count > total - produced)
                return std::string("a run reaches past the end of the picture");
            produced += count;
        }
    }
    // The marker is sought from the end of the file, so other bytes may lie between pixels and
    // palette.
    if (bits == 8 && planes == 1 && (size - at < PaletteLength || file[size - PaletteLength] != 0x0C))
        return std::string("the 256-colour palette at its end is missing");
    return std::nullopt;
}

} // namespace iview
