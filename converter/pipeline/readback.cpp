#include "pipeline/readback.h"

#include "checks/reason.h"
#include "direct/webpwhole.h"
#include "failure.h"
#include "jpegtables/fittedjpeg.h"
#include "pipeline/decoderwarnings.h"
#include "pipeline/source.h"
#include "pipeline/sourcefile.h"
#include "pipeline/vipsruntime.h"

#include <sys/stat.h>

#include <vector>

namespace iview {

namespace {

/** The picture decoded from path, for the formats the converter writes but does not take as a source. */
vips::VImage loadWrittenOnly(const std::string &path, const TargetFormat &format)
{
    if (format.target == Target::Jxl)
        requireModule("jxl");
    return vips::VImage::new_from_file(path.c_str(), vips::VImage::option()
                                                         ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                         ->set("fail_on", VIPS_FAIL_ON_WARNING)
                                                         ->set("n", -1));
}

/**
 * Whether a JPEG reads back whole by a walk of its symbols: every block there, nothing after the end, the
 * size what was written. As strict as decoding it for a file's wholeness, in about a third of the time; false
 * for a stream the walk does not take or that it finds damaged, which is then decoded in full for the reason.
 */
bool jpegWalksWhole(const std::string &path, const WrittenShape &shape)
{
    const auto walked = wholeSequentialJpeg(wholeFile(path));
    return walked && shape.frames == 1 && walked->width == shape.width && walked->height == shape.frameHeight;
}

/** Whether a still WebP decodes whole with libwebp alone, at the size written; false: decode it in full. */
bool webpReadsWhole(const std::string &path, const WrittenShape &shape)
{
    const std::vector<std::uint8_t> bytes = wholeFile(path);
    return webpDecodesWhole(bytes, shape.width, shape.frameHeight, shape.alpha);
}

std::string shapeText(int width, int frameHeight, int frames)
{
    std::string text = std::to_string(width) + " x " + std::to_string(frameHeight);
    if (frames > 1)
        text += " in " + std::to_string(frames) + " frames";
    return text;
}

/**
 * Whether the file holds the picture's shape. With framesMerge, the encoder shows a frame that changes
 * nothing it can keep (at its loss) by making the frame before last longer, so fewer frames are whole too.
 */
std::optional<std::string> shapeProblem(const vips::VImage &image, const WrittenShape &shape,
                                        bool framesMerge)
{
    const int frameHeight = vips_image_get_page_height(image.get_image());
    const int frames = frameHeight > 0 ? image.height() / frameHeight : 1;
    const bool framesHeld = framesMerge ? frames >= 1 && frames <= shape.frames : frames == shape.frames;
    if (image.width() != shape.width || frameHeight != shape.frameHeight || !framesHeld)
        return "it reads back as " + shapeText(image.width(), frameHeight, frames) + ", not " +
               shapeText(shape.width, shape.frameHeight, shape.frames);
    if (shape.alpha && !image.has_alpha())
        return std::string("it reads back without its transparency");
    return std::nullopt;
}

} // namespace

WrittenShape WrittenShape::of(const vips::VImage &picture)
{
    WrittenShape shape;
    shape.width = picture.width();
    shape.frameHeight = vips_image_get_page_height(picture.get_image());
    shape.frames = shape.frameHeight > 0 ? picture.height() / shape.frameHeight : 1;
    shape.alpha = picture.has_alpha();
    shape.rawBytes = static_cast<std::uint64_t>(VIPS_IMAGE_SIZEOF_LINE(picture.get_image())) *
                     static_cast<std::uint64_t>(picture.height());
    return shape;
}

std::optional<std::string> readBackProblem(const std::string &path, const TargetFormat &format,
                                           const WrittenShape &shape, std::uint64_t pixelCap)
{
    if (format.target == Target::Raw) {
        // Nothing in the file tells its shape: its size must be the pixels' exactly.
        struct stat info = {};
        if (stat(path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) != shape.rawBytes)
            return std::string("it is not as long as its pixels");
        return std::nullopt;
    }
    if (format.target == Target::Jpeg && jpegWalksWhole(path, shape))
        return std::nullopt;
    if (format.target == Target::Webp && shape.frames == 1 && webpReadsWhole(path, shape))
        return std::nullopt;
    forgetDecoderWarnings();
    try {
        std::optional<std::string> problem;
        if (format.target == Target::Jxl) {
            const vips::VImage image = loadWrittenOnly(path, format);
            problem = shapeProblem(image, shape, false);
            if (!problem)
                (void)image.avg();
        } else {
            const auto opened = openSource({path, pixelCap, shape.frames > 1});
            problem = shapeProblem(opened->image, shape, format.target == Target::Webp);
            if (!problem)
                (void)opened->image.avg();
        }
        if (problem)
            return problem;
    } catch (const vips::VError &error) {
        const std::string message = error.what();
        vips_error_clear();
        return "it does not decode: " +
               readableReason(message + "\n" + damageReported().value_or(""), "the decoder gives no reason");
    } catch (const Failure &failure) {
        return failure.reason;
    }
    if (const auto damage = damageReported())
        return "it decodes with damage: " + readableReason(*damage, "the decoder warned");
    return std::nullopt;
}

} // namespace iview
