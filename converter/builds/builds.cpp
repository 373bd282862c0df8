#include "builds/builds.h"

#include "checks/sniff.h"
#include "checks/tifflayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace iview {

namespace {

// Which build serves what. The single-library libvips has no PPM, PGM or PBM saver, no JPEG 2000, no JPEG XL,
// no ImageMagick, and decodes HEIF only when it holds AV1 (AVIF); Debian's serves everything else.
constexpr std::array FastSources = {SourceKind::Jpeg, SourceKind::Png,  SourceKind::Gif,
                                    SourceKind::Tiff, SourceKind::Webp, SourceKind::Heif};
constexpr std::array FastTargets = {Target::Jpeg, Target::Png,  Target::Tiff, Target::Gif,
                                    Target::Raw,  Target::Webp, Target::Avif};

/** Whether the brands of a HEIF file's leading `ftyp` box name AV1 coding and no HEVC coding. */
bool isAvif(const unsigned char *head, std::size_t length)
{
    bool av1 = false;
    for (std::string_view brand : heifBrands(head, length)) {
        if (brand == "avif" || brand == "avis")
            av1 = true;
        else if (brand.starts_with("he"))
            return false;
    }
    return av1;
}

/** Whether a JPEG's frame header declares four components: CMYK, or YCCK under an Adobe marker. */
bool jpegHoldsInks(const unsigned char *file, std::size_t size)
{
    std::size_t at = 2;
    while (at + 4 <= size) {
        if (file[at] != 0xFF)
            return false;
        const unsigned marker = file[at + 1];
        if (marker == 0xFF) { // fill bytes before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return at + 10 <= size && file[at + 9] == 4;
        if (marker == 0xDA || marker == 0xD9) // the scan or the end before any frame header
            return false;
        at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    return false;
}

} // namespace

bool holdsInks(const unsigned char *file, std::size_t size)
{
    switch (sniffSource(file, size)) {
    case SourceKind::Tiff:
        return tiffHoldsInks(file, size);
    case SourceKind::Jpeg:
        return jpegHoldsInks(file, size);
    default:
        return false;
    }
}

bool fastBuildServes(const unsigned char *head, std::size_t length, Target target)
{
    if (std::find(FastTargets.begin(), FastTargets.end(), target) == FastTargets.end())
        return false;
    const SourceKind kind = sniffSource(head, length);
    if (kind == SourceKind::Unknown)
        return true;
    if (std::find(FastSources.begin(), FastSources.end(), kind) == FastSources.end())
        return false;
    return kind != SourceKind::Heif || isAvif(head, length);
}

} // namespace iview
