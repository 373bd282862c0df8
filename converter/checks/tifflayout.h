#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace iview {

/**
 * Whether a TIFF's first page is stored in tiles with each sample in a plane of its own: a layout the format
 * allows that libvips refuses only once it decodes the pixels. Reads the first directory of a classic or big
 * TIFF; false for anything it cannot read, which the decoder then judges.
 */
bool firstPageHasTiledPlanes(const unsigned char *file, std::size_t size);

/** Whether any page of a TIFF holds inks (CMYK or others) rather than light; false for what it cannot read.
 */
bool tiffHoldsInks(const unsigned char *file, std::size_t size);

/** A page of a TIFF that the converter refuses before a decoder reads it, and why. */
struct RefusedTiffPage
{
    std::size_t page = 0; // counted from 0
    std::string reason;
};

/**
 * The first of a TIFF's first `pages` pages that no decoder reads exactly: old-style JPEG compression, whose
 * layout decoders guess at (one library makes a blank picture of it, another refuses it), and floating-point
 * samples, whose range is not defined. Reads classic and big TIFF; where the chain of directories cannot be
 * read the decoder judges the rest.
 */
std::optional<RefusedTiffPage> firstRefusedTiffPage(const unsigned char *file, std::size_t size,
                                                    std::size_t pages);

} // namespace iview
