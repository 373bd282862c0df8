/*
 * Recognises an image format from a file's first bytes and answers what follows from the kind: its
 * name, its libvips loader and, for some kinds, the size its header declares. sniffSource tries
 * the formats in a fixed order, with distinctive signatures first and the header plausibility
 * tests last, and the first match wins. The other functions take the kind it returned and, where
 * they need them, the same leading bytes. No state is kept between calls, and lengths are checked
 * before bytes are read.
 */
#include "checks/sniff.h"

#include "base/byteorder.h"
#include "checks/bmpheader.h"

#include <algorithm>
#include <cstring>

namespace iview {

namespace {

// The length test comes first, so memcmp never reads past the head; a head that is too short
// simply does not match.
bool startsWith(const unsigned char *head, std::size_t length, std::string_view magic, std::size_t offset = 0)
{
    return length >= offset + magic.size() && std::memcmp(head + offset, magic.data(), magic.size()) == 0;
}

bool isHeif(const unsigned char *head, std::size_t length)
{
    // The box's 4-byte size comes before "ftyp", which puts the major brand at offset 8 and makes
    // 12 bytes the least that can hold it.
    if (!startsWith(head, length, "ftyp", 4) || length < 12)
        return false;
    for (std::string_view brand :
         {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "avif", "avis"})
        if (startsWith(head, length, brand, 8))
            return true;
    return false;
}

bool isPnm(const unsigned char *head, std::size_t length)
{
    if (length < 3 || head[0] != 'P')
        return false;
    const bool knownType = (head[1] >= '1' && head[1] <= '6') || head[1] == 'F' || head[1] == 'f';
    // strchr also finds the string's terminating zero, so a zero byte has to be ruled out
    // separately.
    return knownType && std::strchr(" \t\r\n", head[2]) != nullptr && head[2] != '\0';
}

bool isBmp(const unsigned char *head, std::size_t length)
{
    // 26 bytes are the 14-byte file header plus the smallest info header, 12 bytes.
    if (!startsWith(head, length, "BM") || length < 26)
        return false;
    const std::uint32_t infoSize = le32(head + 14);
    // OS/2's second version may end its header after any field from 16 to 64 bytes.
    return infoSize == 12 || (infoSize >= 16 && infoSize <= 64) || infoSize == 108 || infoSize == 124;
}

bool isIco(const unsigned char *head, std::size_t length)
{
    // Four leading bytes are weak evidence, so the first directory entry is tested too: 6 bytes of
    // header and 16 of entry make 22, and bytes 9 and 10 are that entry's reserved byte and its
    // colour planes.
    return length >= 22 && le16(head) == 0 && le16(head + 2) == 1 && le16(head + 4) >= 1 && head[9] == 0 &&
           le16(head + 10) <= 1;
}

bool isPcx(const unsigned char *head, std::size_t length)
{
    if (length < 128 || head[0] != 0x0A)
        return false;
    const unsigned version = head[1], encoding = head[2], bits = head[3];
    // The last two comparisons require the far corner not to lie before the near one, which keeps
    // the sizes declaredSize computes for a PCX at 1 or more.
    return (version == 0 || (version >= 2 && version <= 5)) && encoding <= 1 &&
           (bits == 1 || bits == 2 || bits == 4 || bits == 8) && le16(head + 8) >= le16(head + 4) &&
           le16(head + 10) >= le16(head + 6);
}

// TGA has no signature, so every field of its header must hold a value the format allows.
bool isTga(const unsigned char *head, std::size_t length)
{
    if (length < 18)
        return false;
    const unsigned colourMapType = head[1], imageType = head[2], depth = head[16], descriptor = head[17];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool knownType = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    // Image types 1 and 9 hold palette indices and are meaningless without a colour map; the other
    // types may carry one all the same.
    if (!knownType || colourMapType > 1 || (mapped && colourMapType != 1))
        return false;
    // The map's entry size is tested only when there is a map, since the field means nothing
    // otherwise.
    if (colourMapType == 1 && head[7] != 15 && head[7] != 16 && head[7] != 24 && head[7] != 32)
        return false;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return knownDepth && (descriptor & 0xC0) == 0 && le16(head + 12) > 0 && le16(head + 14) > 0;
}

} // namespace

// The brands are views into head, which must outlive the returned list. The major brand comes
// first, then the compatible ones.
std::vector<std::string_view> heifBrands(const unsigned char *head, std::size_t length)
{
    std::vector<std::string_view> brands;
    if (length < 8)
        return brands;
    // The size the box declares may exceed the bytes at hand, so the smaller of the two bounds the
    // walk.
    const std::size_t boxEnd = std::min<std::size_t>(length, be32(head));
    // With a 24-byte box the brands are read at 8, 16 and 20; the step of 8 from the first passes
    // over bytes 12 to 15.
    for (std::size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) // the minor version is no brand
        brands.emplace_back(reinterpret_cast<const char *>(head + at), 4);
    return brands;
}

bool isHeifSequence(const unsigned char *head, std::size_t length)
{
    if (!isHeif(head, length))
        return false;
    // isHeif looks at the major brand alone, but a sequence brand counts anywhere in the list: a
    // file with major brand "avif" that also lists "avis" is a sequence.
    for (std::string_view brand : heifBrands(head, length))
        if (brand == "avis" || brand == "hevs" || brand == "msf1")
            return true;
    return false;
}

SourceKind sniffSource(const unsigned char *head, std::size_t length)
{
    if (startsWith(head, length, "\xFF\xD8\xFF"))
        return SourceKind::Jpeg;
    if (startsWith(head, length, "\x89PNG\r\n\x1A\n"))
        return SourceKind::Png;
    if (startsWith(head, length, "GIF87a") || startsWith(head, length, "GIF89a"))
        return SourceKind::Gif;
    // These signatures contain zero bytes, so their length is given explicitly; a view made from
    // the bare literal would stop at the first zero. The pairs are the two byte orders of classic
    // TIFF and of BigTIFF.
    if (startsWith(head, length, std::string_view("II*\0", 4)) ||
        startsWith(head, length, std::string_view("MM\0*", 4)) ||
        startsWith(head, length, std::string_view("II+\0", 4)) ||
        startsWith(head, length, std::string_view("MM\0+", 4)))
        return SourceKind::Tiff;
    if (startsWith(head, length, "RIFF") && startsWith(head, length, "WEBP", 8))
        return SourceKind::Webp;
    if (isHeif(head, length))
        return SourceKind::Heif;
    // The first signature is the boxed JP2 file, the second a bare codestream.
    if (startsWith(head, length, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) ||
        startsWith(head, length, "\xFF\x4F\xFF\x51"))
        return SourceKind::Jp2k;
    // From here on the signatures are short or absent, so these tests must stay behind the
    // distinctive ones, with TGA last because it has no signature at all.
    if (isPnm(head, length))
        return SourceKind::Pnm;
    if (isBmp(head, length))
        return SourceKind::Bmp;
    if (isIco(head, length))
        return SourceKind::Ico;
    if (isPcx(head, length))
        return SourceKind::Pcx;
    if (isTga(head, length))
        return SourceKind::Tga;
    return SourceKind::Unknown;
}

std::string_view kindName(SourceKind kind)
{
    // Without a default label, a compiler that checks enum switches can point out a kind that is
    // added but not named here.
    switch (kind) {
    case SourceKind::Jpeg:
        return "JPEG";
    case SourceKind::Png:
        return "PNG";
    case SourceKind::Gif:
        return "GIF";
    case SourceKind::Tiff:
        return "TIFF";
    case SourceKind::Webp:
        return "WebP";
    case SourceKind::Heif:
        return "HEIF";
    case SourceKind::Jp2k:
        return "JPEG 2000";
    case SourceKind::Pnm:
        return "PNM";
    case SourceKind::Bmp:
        return "BMP";
    case SourceKind::Ico:
        return "ICO";
    case SourceKind::Pcx:
        return "PCX";
    case SourceKind::Tga:
        return "TGA";
    case SourceKind::Unknown:
        break;
    }
    return "unknown";
}

// An empty name means that libvips is given no loader for the kind. The kinds sent to "magickload"
// are the same two that decodedByMagick reports, so the two functions have to change together.
std::string_view loaderFor(SourceKind kind)
{
    switch (kind) {
    case SourceKind::Jpeg:
        return "jpegload";
    case SourceKind::Png:
        return "pngload";
    case SourceKind::Gif:
        return "gifload";
    case SourceKind::Tiff:
        return "tiffload";
    case SourceKind::Webp:
        return "webpload";
    case SourceKind::Heif:
        return "heifload";
    case SourceKind::Jp2k:
        return "jp2kload";
    case SourceKind::Pnm:
        return "ppmload";
    case SourceKind::Bmp:
    case SourceKind::Ico:
        return "magickload";
    case SourceKind::Pcx: // read by the converter itself
    case SourceKind::Tga:
    case SourceKind::Unknown:
        break;
    }
    return {};
}

bool decodedByMagick(SourceKind kind)
{
    return kind == SourceKind::Bmp || kind == SourceKind::Ico;
}

// Each case that reads the head checks the length it needs itself. Nothing is returned for kinds
// whose size is not worked out here, as well as for a head that is too short.
std::optional<DeclaredSize> declaredSize(SourceKind kind, const unsigned char *head, std::size_t length)
{
    switch (kind) {
    case SourceKind::Bmp:
        // A negative width is raised to 0 before the cast, which would otherwise turn it into an
        // enormous unsigned number.
        if (const auto bmp = readBmpHeader(head, length))
            return DeclaredSize{static_cast<std::uint64_t>(std::max<std::int64_t>(bmp->width, 0)),
                                static_cast<std::uint64_t>(bmp->height)};
        return std::nullopt;
    case SourceKind::Pcx:
        if (length < 12)
            return std::nullopt;
        // The corners are inclusive, hence the 1 added: columns 0 to 639 make a width of 640.
        return DeclaredSize{le16(head + 8) - le16(head + 4) + 1ull, le16(head + 10) - le16(head + 6) + 1ull};
    case SourceKind::Tga:
        if (length < 16)
            return std::nullopt;
        return DeclaredSize{le16(head + 12), le16(head + 14)};
    case SourceKind::Ico:
        // Each entry is at most 256 x 256; an embedded PNG is checked by the header libvips reads.
        return DeclaredSize{256, 256};
    default:
        return std::nullopt;
    }
}

} // namespace iview
