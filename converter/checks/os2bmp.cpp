/*
 * Replaces the info header of an OS/2 2.x BMP with a 40-byte one and shifts the rest of the file
 * to follow it. The result is one of three: nothing for another kind of BMP, a message for a
 * damaged or unsupported one, or the rewritten bytes.
 */
#include "checks/os2bmp.h"

#include "base/byteorder.h"
#include "checks/bmpheader.h"

#include <algorithm>
#include <cstdint>

namespace iview {

namespace {

constexpr std::size_t FileHeaderLength = 14, WindowsInfoLength = 40;
constexpr std::uint32_t Huffman1D = 3, RunLength24 = 4;

} // namespace

bool isOs2InfoHeaderSize(std::size_t infoSize)
{
    // 40, 52 and 56 are the Windows headers of the same sizes, which read the same.
    return infoSize >= 16 && infoSize <= 64 && infoSize != 40 && infoSize != 52 && infoSize != 56;
}

std::variant<std::nullopt_t, std::vector<unsigned char>, std::string>
windowsFormOfOs2Bmp(const unsigned char *file, std::size_t size)
{
    if (size < FileHeaderLength + 4 || file[0] != 'B' || file[1] != 'M' ||
        !isOs2InfoHeaderSize(le32(file + FileHeaderLength)))
        return std::nullopt;
    const auto header = readBmpHeader(file, size);
    if (!header)
        return std::string("the BMP is damaged: the file ends inside its header");
    const std::uint32_t infoSize = header->infoSize;
    const auto pixelOffset = static_cast<std::uint32_t>(header->pixelOffset);
    // This also proves that the file holds the whole info header, which the size calculation and
    // the copies below depend on.
    if (pixelOffset < FileHeaderLength + infoSize || pixelOffset > size)
        return std::string("the BMP is damaged: its pixels are said to start outside the file");

    // A 64-byte header makes the file 24 bytes shorter, a 16-byte one 24 bytes longer. The zero
    // fill supplies the fields a short header lacks.
    std::vector<unsigned char> windows(size + WindowsInfoLength - infoSize, 0);
    std::copy_n(file, FileHeaderLength, windows.begin());
    std::copy_n(file + FileHeaderLength, std::min<std::size_t>(infoSize, WindowsInfoLength),
                windows.begin() + FileHeaderLength);
    std::copy(file + FileHeaderLength + infoSize, file + size,
              windows.begin() + FileHeaderLength + WindowsInfoLength);
    putLe32(windows.data() + 2, static_cast<std::uint32_t>(windows.size()));
    // The palette and pixels move together, so the offset changes by the same amount as the size:
    // 78 after a 64-byte header becomes 54.
    putLe32(windows.data() + 10, static_cast<std::uint32_t>(pixelOffset + WindowsInfoLength - infoSize));
    putLe32(windows.data() + FileHeaderLength, WindowsInfoLength);

    const std::uint32_t compression = header->compression;
    // A header too short to hold a compression reads as 0 and passes.
    if (compression == Huffman1D || compression == RunLength24)
        return std::string("OS/2 ") + (compression == Huffman1D ? "Huffman" : "RLE24") +
               " compression is not supported";
    return windows;
}

} // namespace iview
