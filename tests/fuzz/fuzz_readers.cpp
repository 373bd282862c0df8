// The converter's own readers and the walks it makes over whole files before a decoder runs: TGA, PCX and
// plain PBM decoding, the GIF frame walk with its LZW check, the OS/2 BMP rewrite, the TIFF directory walks,
// and how a library's message reads to a user.
#include "checks/gifframes.h"
#include "checks/os2bmp.h"
#include "checks/pnmheader.h"
#include "checks/reason.h"
#include "checks/sniff.h"
#include "checks/tifflayout.h"
#include "readers/pcx.h"
#include "readers/plainpbm.h"
#include "readers/tga.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The converter refuses larger pictures from their declared size before reading them (the pixel cap); the
// fuzzer keeps to small ones so that a run does not spend its memory on one picture.
constexpr std::uint64_t LargestFuzzedPixels = 1 << 20;

void checkRaster(const iview::RasterRead &read)
{
    if (const auto *raster = std::get_if<iview::Raster>(&read)) {
        if (raster->bands < 1 || raster->bands > 4 ||
            raster->samples.size() != std::uint64_t{raster->width} * raster->height * raster->bands)
            std::abort();
    } else if (std::get<std::string>(read).empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace iview;
    const SourceKind kind = sniffSource(data, std::min(size, SniffLength));
    const auto declared = declaredSize(kind, data, std::min(size, SniffLength));
    const bool small = declared && declared->width * declared->height <= LargestFuzzedPixels;
    if (kind == SourceKind::Tga && small)
        checkRaster(decodeTga(data, size));
    if (kind == SourceKind::Pcx && small)
        checkRaster(decodePcx(data, size));
    const PnmHeaderRead pnm = readPnmHeader(data, std::min(size, PnmHeaderLength));
    if (pnm.header && pnm.header->type == '1' &&
        pnm.header->width * pnm.header->height <= LargestFuzzedPixels)
        checkRaster(decodePlainPbm(data, size, *pnm.header));

    const GifFrames frames = gifFrames(data, size, SIZE_MAX);
    if (frames.firstFrameEnd > size || (frames.firstFrameEnd > 0 && frames.count == 0))
        std::abort();
    const auto windows = windowsFormOfOs2Bmp(data, size);
    if (const auto *bytes = std::get_if<std::vector<unsigned char>>(&windows); bytes && bytes->size() < 54)
        std::abort();
    (void)firstPageHasTiledPlanes(data, size);
    if (const auto refused = firstRefusedTiffPage(data, size, SIZE_MAX); refused && refused->reason.empty())
        std::abort();

    const std::string text(reinterpret_cast<const char *>(data), size);
    if (readableReason(text, "fallback").size() > ReasonLimit)
        std::abort();
    return 0;
}
