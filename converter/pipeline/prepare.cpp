#include "pipeline/prepare.h"

#include "pipeline/scratch.h"

#include <string_view>

namespace iview {

namespace {

using vips::VImage;

constexpr int LargestIcon = 256;

/**
 * 16-bit grey or RGB, alpha included, cut to the high byte of each sample: what the small pictures' direct
 * conversion does. libvips' own reduction of 16-bit grey rounds its own way, and not the same way in both
 * builds' versions (the alpha of 62534 became 244 in one and 243 in the other).
 */
VImage highBytes(const VImage &picture)
{
    const VipsInterpretation space = picture.guess_interpretation();
    if (picture.format() != VIPS_FORMAT_USHORT ||
        (space != VIPS_INTERPRETATION_GREY16 && space != VIPS_INTERPRETATION_RGB16))
        return picture;
    return (picture >> 8)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", space == VIPS_INTERPRETATION_GREY16
                                                          ? VIPS_INTERPRETATION_B_W
                                                          : VIPS_INTERPRETATION_sRGB));
}

/** The picture in space with samples of format, converted only where it differs. */
VImage toDepth(VImage picture, VipsInterpretation space, VipsBandFormat format)
{
    if (format == VIPS_FORMAT_UCHAR)
        picture = highBytes(picture);
    if (picture.interpretation() != space || picture.format() != format)
        picture =
            picture.colourspace(space, VImage::option()->set("source_space", picture.guess_interpretation()));
    if (picture.format() != format)
        picture = picture.cast(format);
    return picture;
}

VImage to8Bit(const VImage &picture, VipsInterpretation space)
{
    return toDepth(picture, space, VIPS_FORMAT_UCHAR);
}

bool isGrey(const VImage &picture)
{
    // Two bands at most: grey alone, or grey with alpha.
    const VipsInterpretation space = picture.guess_interpretation();
    return picture.bands() <= 2 && (space == VIPS_INTERPRETATION_B_W || space == VIPS_INTERPRETATION_GREY16);
}

bool isSixteenBit(const VImage &picture)
{
    return picture.format() == VIPS_FORMAT_USHORT;
}

/** 16 bits a sample where the picture has them, else 8; for targets that hold either. */
VImage toOwnDepth(const VImage &picture, VipsInterpretation space8, VipsInterpretation space16)
{
    return isSixteenBit(picture) ? toDepth(picture, space16, VIPS_FORMAT_USHORT) : to8Bit(picture, space8);
}

VImage onWhite(VImage picture)
{
    if (!picture.has_alpha())
        return picture;
    // The background takes one value for each band except alpha: an 8-bit RGBA picture gets three
    // times 255, a 16-bit one three times 65535.
    const double white = isSixteenBit(picture) ? 65535.0 : 255.0;
    return picture.flatten(
        VImage::option()
            ->set("background", std::vector<double>(static_cast<std::size_t>(picture.bands() - 1), white))
            ->set("max_alpha", white));
}

/** The colour space an ICC profile describes ("RGB ", "GRAY", "CMYK"), or nothing when there is none. */
std::string_view profileSpace(const VImage &picture)
{
    if (vips_image_get_typeof(picture.get_image(), VIPS_META_ICC_NAME) == 0)
        return {};
    const void *data = nullptr;
    std::size_t length = 0;
    if (vips_image_get_blob(picture.get_image(), VIPS_META_ICC_NAME, &data, &length) != 0 || length < 20)
        return {};
    return {static_cast<const char *>(data) + 16, 4};
}

/**
 * CMYK as sRGB through its profile (or libvips' own CMYK profile), alpha kept, for the modern encoders, which
 * take colour as RGB. libvips leaves the CMYK profile on the converted pixels, and a profile that does not
 * describe the pixels ends libjxl on a trap: it goes, since sRGB is what a picture without one is taken for.
 */
VImage withoutCmyk(VImage picture)
{
    if (picture.interpretation() == VIPS_INTERPRETATION_CMYK && picture.bands() >= 4)
        picture = toOwnDepth(picture, VIPS_INTERPRETATION_sRGB, VIPS_INTERPRETATION_RGB16);
    const std::string_view space = profileSpace(picture);
    const bool fits = space.empty() || (picture.bands() <= 2 ? space == "GRAY" : space == "RGB ");
    if (!fits) {
        picture = picture.copy();
        picture.remove(VIPS_META_ICC_NAME);
    }
    return picture;
}

VImage upright(VImage picture, const std::string &scratchFolder)
{
    // libvips reports 1 for an upright picture and for one without the tag, so neither pays for
    // the copy.
    if (vips_image_get_orientation(picture.get_image()) <= 1)
        return picture;
    // Turning by 90 degrees reads the picture in columns, which a front-to-back decoder cannot serve.
    return randomAccessCopy(picture, scratchFolder).autorot();
}

} // namespace

VImage prepareForTarget(VImage picture, const TargetFormat &format, const std::string &scratchFolder)
{
    if (!format.holdsOrientation)
        picture = upright(picture, scratchFolder);

    switch (format.target) {
    case Target::Jpeg:
        if (!picture.has_alpha())
            return highBytes(picture);
        return onWhite(to8Bit(picture, isGrey(picture) ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
    case Target::Gif:
        // Cut here as for every 8-bit target, so that a 16-bit picture of few colours is written exactly too.
        return highBytes(picture);
    case Target::Png:
    case Target::Tiff:
    case Target::Jp2:
        return picture;
    case Target::Jxl:
        return withoutCmyk(picture);
    case Target::Webp:
    case Target::Avif:
        picture = withoutCmyk(picture);
        // 8 bits a sample are what these savers write.
        return isSixteenBit(picture)
                   ? to8Bit(picture, isGrey(picture) ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB)
                   : picture;
    case Target::Ppm:
        return onWhite(toOwnDepth(picture, VIPS_INTERPRETATION_sRGB, VIPS_INTERPRETATION_RGB16));
    case Target::Pgm:
        return onWhite(toOwnDepth(picture, VIPS_INTERPRETATION_B_W, VIPS_INTERPRETATION_GREY16));
    case Target::Raw:
    case Target::Pcx:
        return onWhite(to8Bit(picture, VIPS_INTERPRETATION_sRGB));
    case Target::Pbm:
        return onWhite(to8Bit(picture, VIPS_INTERPRETATION_B_W)) >= 128;
    case Target::Bmp:
    case Target::Tga:
        return to8Bit(picture, VIPS_INTERPRETATION_sRGB);
    case Target::Ico:
        if (picture.width() > LargestIcon || picture.height() > LargestIcon)
            picture = picture.thumbnail_image(
                LargestIcon, VImage::option()->set("height", LargestIcon)->set("size", VIPS_SIZE_DOWN));
        return to8Bit(picture, VIPS_INTERPRETATION_sRGB);
    }
    return picture;
}

} // namespace iview
