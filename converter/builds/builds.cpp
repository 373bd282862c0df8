#include "builds/builds.h"

#include "checks/sniff.h"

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

} // namespace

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
