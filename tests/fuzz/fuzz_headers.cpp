// Content sniffing and the readers that run before any decoder: the kind, the declared size, the plain BMP
// layout, the BMP damage check, the PNM header, the pixel cap, the JPEG 2000 layout and the inks check; and
// the palette fit of the GIF writer on the same bytes taken for pixels.
#include "builds/builds.h"
#include "checks/bmpcheck.h"
#include "checks/bmplayout.h"
#include "checks/jp2layout.h"
#include "checks/pixelcap.h"
#include "checks/pnmheader.h"
#include "checks/sniff.h"
#include "writers/palettegif.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace iview;
    const SourceKind kind = sniffSource(data, std::min(size, SniffLength));
    (void)kindName(kind);
    (void)declaredSize(kind, data, std::min(size, SniffLength));

    if (const auto layout = plainBmpLayout(data, std::min(size, SniffLength), size)) {
        // Every stored row lies inside the file, and a row holds its pixels.
        if (layout->rowStride < std::uint64_t{layout->width} * layout->bytesPerPixel ||
            layout->pixelOffset > size || (size - layout->pixelOffset) / layout->rowStride < layout->height)
            std::abort();
    }

    if (const auto damage = bmpDamage(data, size); damage && damage->empty())
        std::abort();
    if (const auto rewritten = withFourthByteAsAlpha(data, size); rewritten && rewritten->size() != size)
        std::abort();

    const PnmHeaderRead pnm = readPnmHeader(data, std::min(size, PnmHeaderLength));
    if (pnm.header) {
        const PnmHeader &header = *pnm.header;
        if (header.width == 0 || header.height == 0 || header.width > LargestSide ||
            header.height > LargestSide || header.sampleStart > size || leastSampleBytes(header) == 0)
            std::abort();
    } else if (pnm.error.empty()) {
        std::abort();
    }

    (void)jpeg2000Refusal(data, size);
    (void)holdsInks(data, size);

    // Every index names an entry of the palette, and the GIF written holds at least its header and trailer.
    PaletteFit fit(1 + static_cast<int>(size % 4));
    if (fit.add({data, size})) {
        for (const std::uint8_t index : fit.indices())
            if (index >= fit.palette().size())
                std::abort();
        std::size_t written = 0;
        writePaletteGif(static_cast<std::uint32_t>(fit.indices().size()), 1, fit,
                        [&written](std::span<const std::uint8_t> bytes) {
                            written += bytes.size();
                            return true;
                        });
        if (written < 14)
            std::abort();
    }

    const std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') == std::string::npos) {
        const std::uint64_t cap = pixelCapFrom(text.c_str());
        if (cap == 0 || exceedsPixelCap(1, 1, cap))
            std::abort();
    }
    return 0;
}
