// The direct conversions of small pictures: any bytes give nothing (the pipeline then decides) or a whole
// file of the target format. The first byte picks the direction and the quality; the pixel cap keeps each run
// small.
#include "base/byteorder.h"
#include "direct/jpegfrompng.h"
#include "direct/picturesize.h"
#include "direct/pngfromjpeg.h"
#include "jpegtables/fittedjpeg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::uint64_t FuzzPixelCap = 256 * 256;

/** A JPEG as the converter writes it: from start to end marker, its Huffman tables already fitted. */
bool isWholeFittedJpeg(const std::vector<std::uint8_t> &jpeg)
{
    const std::size_t n = jpeg.size();
    if (n < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8 || jpeg[n - 2] != 0xff || jpeg[n - 1] != 0xd9)
        return false;
    const auto again = iview::withFittedHuffmanTables(jpeg);
    return again && *again == jpeg;
}

/** A PNG that a direct conversion to JPEG takes again: whole, every chunk's CRC right, nothing after its end.
 */
bool isWholePng(const std::vector<std::uint8_t> &png)
{
    return png.size() > sizeof iview::PngSignature &&
           std::equal(std::begin(iview::PngSignature), std::end(iview::PngSignature), png.begin()) &&
           iview::jpegFromPng({png, FuzzPixelCap, 85}).has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const iview::DirectSource source{{data + 1, size - 1}, FuzzPixelCap, 1 + data[0] % 100};
    // The header look that comes first reads any bytes without going past them.
    (void)iview::declaredPictureSize(iview::SourceKind::Png, source.bytes);
    (void)iview::declaredPictureSize(iview::SourceKind::Jpeg, source.bytes);
    if (data[0] & 0x80) {
        if (const auto png = iview::pngFromJpeg(source); png && !isWholePng(*png))
            std::abort();
    } else if (const auto jpeg = iview::jpegFromPng(source); jpeg && !isWholeFittedJpeg(*jpeg)) {
        std::abort();
    }
    return 0;
}
