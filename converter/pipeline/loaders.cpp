#include "pipeline/loaders.h"

#include "base/byteorder.h"
#include "base/fourthbyte.h"
#include "checks/bmpcheck.h"
#include "checks/bmplayout.h"
#include "checks/gifframes.h"
#include "checks/jp2layout.h"
#include "checks/magickmessage.h"
#include "checks/os2bmp.h"
#include "checks/pixelcap.h"
#include "checks/pnmheader.h"
#include "checks/reason.h"
#include "checks/tifflayout.h"
#include "pipeline/decoderwarnings.h"
#include "pipeline/sourcefile.h"
#include "pipeline/vipsruntime.h"
#include "readers/apng.h"
#include "readers/gifanimation.h"
#include "readers/pcx.h"
#include "readers/plainpbm.h"
#include "readers/tga.h"

#include <unistd.h>

#include <algorithm>
#include <span>

namespace iview {

namespace {

/** A picture of the converter's own readers, handed to libvips from memory that the opened source keeps. */
vips::VImage rasterImage(OpenedSource &opened, Raster raster)
{
    opened.bytes = std::move(raster.samples);
    const bool grey = raster.bands <= 2;
    return vips::VImage::new_from_memory(opened.bytes.data(), opened.bytes.size(),
                                         static_cast<int>(raster.width), static_cast<int>(raster.height),
                                         raster.bands, VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation",
                                          grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
}

vips::VImage fromRasterRead(const std::string &path, OpenedSource &opened, RasterRead read)
{
    if (auto *problem = std::get_if<std::string>(&read))
        refuseSource(path, "the " + std::string(kindName(opened.kind)) + " is damaged: " + *problem);
    return rasterImage(opened, std::get<Raster>(std::move(read)));
}

/**
 * Refuses a PNM whose header libvips would misread (it takes "-5" or a number past its range as some other
 * size) or whose file is too short for the samples it declares: libvips would make up the missing ones, and
 * spend seconds per megapixel doing so for the text kinds. Returns the header.
 */
PnmHeader checkPnm(const std::string &path, int descriptor, std::uint64_t fileSize)
{
    unsigned char head[PnmHeaderLength];
    const std::size_t length = readAt(descriptor, head, sizeof head, 0);
    const PnmHeaderRead read = readPnmHeader(head, length);
    if (!read.header)
        refuseSource(path, read.incomplete && length == sizeof head
                               ? "the PNM header is longer than " + std::to_string(sizeof head) + " bytes"
                               : read.error);
    const PnmHeader &header = *read.header;
    const std::uint64_t present = fileSize > header.sampleStart ? fileSize - header.sampleStart : 0;
    if (present < leastSampleBytes(header))
        refuseSource(path, "the file is truncated: its " + std::to_string(header.width) + " x " +
                               std::to_string(header.height) + " pixels need at least " +
                               std::to_string(leastSampleBytes(header)) + " bytes, it holds " +
                               std::to_string(present));
    return header;
}

/**
 * PNM samples on the full range of their width: libvips keeps them as stored, so a largest value other than
 * 255 or 65535 (1, 1000) would make a dark picture. The range is stretched, rounding to the nearest level.
 */
vips::VImage toFullRange(vips::VImage picture, std::uint64_t maxValue)
{
    if (maxValue == 255 || maxValue == 65535)
        return picture;
    const bool wide = maxValue > 255;
    const double full = wide ? 65535.0 : 255.0;
    return (picture * (full / static_cast<double>(maxValue)) + 0.5)
        .cast(wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", picture.interpretation()));
}

/**
 * Refuses a BMP with damage that ImageMagick passes over in silence, making up the pixels concerned. An
 * OS/2 2.x BMP, whose shorter headers ImageMagick does not take, is kept in bytes rewritten with a Windows
 * header; one whose unused fourth byte holds alpha, in bytes rewritten to say so.
 */
void checkBmp(const std::string &path, OpenedSource &opened, std::uint64_t fileSize)
{
    const MappedFile file(path, opened.descriptor(), fileSize);
    auto windowsForm = windowsFormOfOs2Bmp(file.data(), file.size());
    if (const auto *problem = std::get_if<std::string>(&windowsForm))
        refuseSource(path, *problem);
    const auto *rewritten = std::get_if<std::vector<unsigned char>>(&windowsForm);
    const std::span<const unsigned char> bytes =
        rewritten ? std::span<const unsigned char>(*rewritten) : std::span(file.data(), file.size());
    if (const auto damage = bmpDamage(bytes.data(), bytes.size()))
        refuseSource(path, "the BMP is damaged: " + *damage);
    if (rewritten)
        opened.bytes = std::move(*rewritten);
    else if (auto withAlpha = withFourthByteAsAlpha(bytes.data(), bytes.size()))
        opened.bytes = std::move(*withAlpha);
}

/** The frames (pages) a decoded file holds, as its loader counts them. */
std::size_t framesOf(const vips::VImage &picture)
{
    return static_cast<std::size_t>(std::max(vips_image_get_n_pages(picture.get_image()), 1));
}

vips::VOption *decodeOptions(bool allFrames)
{
    vips::VOption *options =
        vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
    return allFrames ? options->set("n", -1) : options;
}

/** Decodes with the one loader the sniffed kind allows; libvips' own guess is never asked. */
vips::VImage loadNatively(const vips::VSource &source, SourceKind kind, bool allFrames)
{
    const std::string loader = std::string(loaderFor(kind)) + "_source";
    vips::VImage picture;
    vips::VImage::call(loader.c_str(), decodeOptions(allFrames)->set("source", source)->set("out", &picture));
    return picture;
}

/**
 * Frames composed by the converter's own readers, one below the other as libvips keeps an animation, from
 * memory that the opened source keeps. With allFrames the picture is every frame, else the first alone.
 */
vips::VImage fromAnimationRead(const std::string &path, OpenedSource &opened, AnimationRead read,
                               bool allFrames)
{
    if (auto *problem = std::get_if<std::string>(&read))
        refuseSource(path, "the " + std::string(kindName(opened.kind)) + " is damaged: " + *problem);
    Animation animation = std::get<Animation>(std::move(read));
    if (allFrames)
        opened.frames = animation.frames;
    opened.allFrames = allFrames && animation.frames > 1;
    opened.bytes = std::move(animation.samples);
    const auto height = static_cast<int>(animation.height);
    const auto frames = static_cast<int>(animation.frames);
    vips::VImage picture =
        vips::VImage::new_from_memory(opened.bytes.data(), opened.bytes.size(),
                                      static_cast<int>(animation.width), height * frames, 4,
                                      animation.sixteenBits ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", animation.sixteenBits
                                                                    ? VIPS_INTERPRETATION_RGB16
                                                                    : VIPS_INTERPRETATION_sRGB));
    // Opaque frames are RGB, as libvips' own loaders make them, so no target is given an alpha to keep.
    if (!animation.alpha)
        picture = picture.extract_band(0, vips::VImage::option()->set("n", 3));
    if (frames > 1) {
        picture.set(VIPS_META_PAGE_HEIGHT, height);
        picture.set(VIPS_META_N_PAGES, frames);
        picture.set("delay", animation.delays);
        picture.set("loop", animation.loop);
    }
    return picture;
}

/** One frame of an animated PNG, a PNG of its own, decoded by libvips into RGBA samples. */
std::variant<std::vector<std::uint16_t>, std::string>
decodePngFrame(const std::vector<unsigned char> &png, std::uint32_t width, std::uint32_t height)
{
    try {
        VipsBlob *blob = vips_blob_new(nullptr, png.data(), png.size()); // the bytes outlive the decode
        const std::unique_ptr<VipsBlob, void (*)(VipsBlob *)> held(
            blob, [](VipsBlob *b) { vips_area_unref(VIPS_AREA(b)); });
        vips::VImage frame =
            vips::VImage::pngload_buffer(blob, vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
        const bool wide = frame.format() == VIPS_FORMAT_USHORT;
        const double opaque = wide ? 65535 : 255;
        if (frame.bands() <= 2)
            frame = frame.bands() == 1 ? vips::VImage::bandjoin({frame, frame, frame})
                                       : vips::VImage::bandjoin({frame[0], frame[0], frame[0], frame[1]});
        if (frame.bands() == 3)
            frame = frame.bandjoin_const({opaque});
        frame = frame.cast(wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR).copy_memory();
        if (frame.width() != static_cast<int>(width) || frame.height() != static_cast<int>(height))
            return std::string("the frame decodes to another size");
        const std::size_t count = std::size_t{width} * height * 4;
        if (wide) {
            const auto *samples = static_cast<const std::uint16_t *>(frame.data());
            return std::vector<std::uint16_t>(samples, samples + count);
        }
        const auto *samples = static_cast<const unsigned char *>(frame.data());
        return std::vector<std::uint16_t>(samples, samples + count);
    } catch (const vips::VError &error) {
        const std::string message = error.what();
        vips_error_clear();
        return readableReason(message, "the decoder gives no reason");
    }
}

/**
 * An animated PNG's frames as the target takes them. A target of one frame whose animation begins with the
 * IDAT picture is given the file without its animation, so its metadata stay and later frames are not
 * judged; otherwise the frames wanted are laid onto the canvas here. Nothing when the PNG is a still.
 */
std::optional<vips::VImage> loadApng(const std::string &path, OpenedSource &opened, std::uint64_t fileSize,
                                     bool allFrames)
{
    const MappedFile file(path, opened.descriptor(), fileSize);
    const auto layout = apngLayout(file.data(), file.size());
    if (!layout)
        return std::nullopt;
    opened.frames = std::max<std::size_t>(layout->frames, 1);
    if (!allFrames && layout->defaultIsFirstFrame) {
        opened.bytes = withoutAnimation(file.data(), file.size());
        return loadNatively(vips::VSource::new_from_memory(opened.bytes.data(), opened.bytes.size()),
                            opened.kind, false);
    }
    return fromAnimationRead(
        path, opened,
        decodeApng(file.data(), file.size(), allFrames ? SIZE_MAX : 1, opened.pixelCap, decodePngFrame),
        allFrames);
}

/**
 * A GIF's frames as the target takes them. When only the first is converted, libvips is given that frame
 * alone, so that damage in a later one, which is not converted, does not refuse the picture.
 */
vips::VImage loadGif(const std::string &path, OpenedSource &opened, std::uint64_t fileSize, bool allFrames)
{
    const MappedFile file(path, opened.descriptor(), fileSize);
    const GifFrames frames = gifFrames(file.data(), file.size(), allFrames ? SIZE_MAX : 1);
    if (!frames.damage.empty())
        refuseSource(path, "the GIF is damaged: " + frames.damage);
    opened.frames = std::max<std::size_t>(frames.count, 1);
    if (allFrames && opened.frames > 1 && frames.whole) {
        // libvips' own frame composition differs between its versions; the format's rules are followed here.
        const std::uint32_t width = le16(file.data() + 6), height = le16(file.data() + 8);
        if (exceedsPixelCap(width, std::uint64_t{height} * frames.count, opened.pixelCap))
            refuseSource(path, "the animation is too large: " + std::to_string(frames.count) + " frames of " +
                                   std::to_string(width) + " x " + std::to_string(height) +
                                   " pixels, over the pixel cap (" + PixelCapVariable + ")");
        return fromAnimationRead(path, opened, decodeGifAnimation(file.data(), file.size(), opened.pixelCap),
                                 true);
    }
    if ((allFrames && opened.frames > 1) || frames.firstFrameEnd == 0) {
        opened.allFrames = allFrames && opened.frames > 1;
        return loadNatively(vips::VSource::new_from_descriptor(opened.descriptor()), opened.kind,
                            opened.allFrames);
    }
    opened.bytes.assign(file.data(), file.data() + frames.firstFrameEnd);
    opened.bytes.push_back(0x3B); // the trailer
    // Around a first frame smaller than the screen, libvips shows the background colour where a frame
    // without a transparent colour leaves the screen as it starts, transparent.
    if (!frames.firstFrameCoversScreen)
        return fromAnimationRead(
            path, opened, decodeGifAnimation(opened.bytes.data(), opened.bytes.size(), opened.pixelCap),
            false);
    return loadNatively(vips::VSource::new_from_memory(opened.bytes.data(), opened.bytes.size()), opened.kind,
                        false);
}

/** Every frame when asked and they fit together (one size), else the first; counts the frames either way. */
vips::VImage loadFramed(OpenedSource &opened, bool allFrames)
{
    if (allFrames) {
        try {
            vips::VImage picture =
                loadNatively(vips::VSource::new_from_descriptor(opened.descriptor()), opened.kind, true);
            opened.frames = framesOf(picture);
            opened.allFrames = opened.frames > 1;
            return picture;
        } catch (const vips::VError &) {
            // Frames of different sizes, or a damaged later one: the first alone is converted and judged.
            forgetDecoderWarnings();
            lseek(opened.descriptor(), 0, SEEK_SET);
        }
    }
    vips::VImage picture =
        loadNatively(vips::VSource::new_from_descriptor(opened.descriptor()), opened.kind, false);
    opened.frames = framesOf(picture);
    return picture;
}

/** Whether libvips refuses a TIFF from its header for samples the format allows and ImageMagick's reader
 * takes. */
bool tiffLayoutLibvipsLacks(std::string_view message)
{
    return message.find("not a whole number of bytes") != std::string_view::npos;
}

/**
 * TIFF samples as the targets take them: signed ones shifted into the unsigned range of their width. Wider
 * integers have no range a target could hold without guessing, so they are refused rather than clipped into a
 * different picture. Floating-point samples are refused from the directories already, before decoding.
 */
vips::VImage unsignedTiffSamples(const std::string &path, vips::VImage picture)
{
    switch (picture.format()) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_USHORT:
        return picture;
    case VIPS_FORMAT_CHAR:
        return (picture + 128).cast(VIPS_FORMAT_UCHAR);
    case VIPS_FORMAT_SHORT:
        return (picture + 32768).cast(VIPS_FORMAT_USHORT);
    default:
        break;
    }
    // Colour spaces whose samples are defined as real numbers convert exactly.
    const VipsInterpretation space = picture.interpretation();
    if (space == VIPS_INTERPRETATION_scRGB || space == VIPS_INTERPRETATION_LAB ||
        space == VIPS_INTERPRETATION_LABS || space == VIPS_INTERPRETATION_XYZ ||
        space == VIPS_INTERPRETATION_LABQ)
        return picture;
    const bool real = picture.format() == VIPS_FORMAT_FLOAT || picture.format() == VIPS_FORMAT_DOUBLE;
    refuseSource(path, real ? "TIFF with floating-point samples is not supported"
                            : "TIFF with 32-bit integer samples is not supported");
}

/**
 * Uncompressed 24- and 32-bit BMP, the common kinds, from memory: far cheaper than going through ImageMagick.
 * The fourth byte of 32-bit pixels, which the format calls unused, is alpha when it varies
 * (fourthBytesVary()).
 */
vips::VImage loadPlainBmp(const std::string &path, OpenedSource &opened, const PlainBmpLayout &layout)
{
    const std::size_t size = layout.rowStride * layout.height;
    opened.pixels.reset(new unsigned char[size]); // not zero-filled: every byte is read over
    if (readAt(opened.descriptor(), opened.pixels.get(), size, static_cast<off_t>(layout.pixelOffset)) !=
        size)
        refuseSource(path, "the BMP pixels cannot be read: the file is shorter than its header says");
    // plainBmpLayout() keeps the stride, and so the width in bytes, within libvips' largest side.
    const auto height = static_cast<int>(layout.height);
    const int bytesPerPixel = layout.bytesPerPixel;
    const auto rowBytes = static_cast<int>(std::uint64_t{layout.width} * bytesPerPixel);
    const vips::VImage stored = vips::VImage::new_from_memory(
        opened.pixels.get(), size, static_cast<int>(layout.rowStride), height, 1, VIPS_FORMAT_UCHAR);
    const vips::VImage bgr = stored.extract_area(0, 0, rowBytes, height)
                                 .bandfold(vips::VImage::option()->set("factor", bytesPerPixel));
    std::vector<vips::VImage> bands{bgr[2], bgr[1], bgr[0]};
    // 32-bit rows are never padded, so the pixels follow one another.
    if (bytesPerPixel == 4 &&
        fourthBytesVary(opened.pixels.get(), std::uint64_t{layout.width} * layout.height))
        bands.push_back(bgr[3]);
    vips::VImage rgb = vips::VImage::bandjoin(bands);
    if (!layout.topDown)
        rgb = rgb.flip(VIPS_DIRECTION_VERTICAL);
    const double pixelsPerMillimetre = layout.pixelsPerMetre > 0 ? layout.pixelsPerMetre / 1000.0 : 1.0;
    return rgb.copy(vips::VImage::option()
                        ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                        ->set("xres", pixelsPerMillimetre)
                        ->set("yres", pixelsPerMillimetre));
}

/**
 * A BMP rewritten in memory. ImageMagick takes the format from the leading "BM", which the sniffing found
 * already; a named file cannot be given (its policy refuses an in-memory file's name).
 */
vips::VImage loadRewrittenBmp(const std::vector<unsigned char> &bytes)
{
    requireModule("magick");
    VipsBlob *blob = vips_blob_new(nullptr, bytes.data(), bytes.size()); // the bytes stay with the source
    const std::unique_ptr<VipsBlob, void (*)(VipsBlob *)> held(
        blob, [](VipsBlob *b) { vips_area_unref(VIPS_AREA(b)); });
    return vips::VImage::magickload_buffer(blob, decodeOptions(false)).copy();
}

vips::VImage loadThroughMagick(int descriptor, SourceKind kind)
{
    requireModule("magick");
    // The coder is named and the file reached through its descriptor, so ImageMagick neither guesses the
    // format from the name nor reads anything into the name (brackets, '@' and the like). The names of
    // these kinds are ImageMagick's coder names.
    const std::string name = std::string(kindName(kind)) + ":/proc/self/fd/" + std::to_string(descriptor);
    vips::VImage picture = vips::VImage::magickload(name.c_str(), decodeOptions(false)).copy();
    // None of these formats has an orientation of its own to honour.
    picture.remove("orientation");
    return picture;
}

/** A TIFF that libvips cannot decode (12-bit samples, tiles of separate planes), its first page through
 * ImageMagick. */
vips::VImage tiffThroughMagick(const std::string &path, OpenedSource &opened)
{
    vips::VImage picture = loadThroughMagick(opened.descriptor(), SourceKind::Tiff);
    opened.frames = framesOf(picture);
    return unsignedTiffSamples(path, picture);
}

/**
 * A TIFF's pages as the target takes them, each first checked for what no decoder reads exactly. A later page
 * refused that way leaves the first alone to be converted, as a damaged one does.
 */
vips::VImage loadTiff(const std::string &path, OpenedSource &opened, std::uint64_t fileSize, bool allFrames)
{
    {
        const MappedFile file(path, opened.descriptor(), fileSize);
        if (const auto refused = firstRefusedTiffPage(file.data(), file.size(), allFrames ? SIZE_MAX : 1)) {
            if (refused->page == 0)
                refuseSource(path, refused->reason);
            allFrames = false;
        }
        if (firstPageHasTiledPlanes(file.data(), file.size()))
            return tiffThroughMagick(path, opened);
    }
    try {
        return unsignedTiffSamples(path, loadFramed(opened, allFrames));
    } catch (const vips::VError &error) {
        if (!tiffLayoutLibvipsLacks(error.what()))
            throw;
        forgetDecoderWarnings();
        return tiffThroughMagick(path, opened);
    }
}

} // namespace

/** Decodes the header (or, for the converter's own readers, the whole picture) of an opened, checked file. */
vips::VImage loadPicture(const std::string &path, OpenedSource &opened, const unsigned char *head,
                         std::size_t headLength, bool allFrames)
{
    const auto fileSize = static_cast<std::uint64_t>(opened.info.st_size);
    const int descriptor = opened.descriptor();
    switch (opened.kind) {
    case SourceKind::Pnm:
        if (const PnmHeader header = checkPnm(path, descriptor, fileSize); header.type == '1') {
            // libvips misreads plain PBM digits that no blank separates, which the format allows.
            const MappedFile file(path, descriptor, fileSize);
            return fromRasterRead(path, opened, decodePlainPbm(file.data(), file.size(), header));
        } else if (header.type != '4' && header.type != 'F' && header.type != 'f') {
            return toFullRange(
                loadNatively(vips::VSource::new_from_descriptor(descriptor), opened.kind, false),
                header.maxValue);
        }
        break;
    case SourceKind::Tga: {
        const MappedFile file(path, descriptor, fileSize);
        return fromRasterRead(path, opened, decodeTga(file.data(), file.size()));
    }
    case SourceKind::Bmp:
        if (const auto plain = plainBmpLayout(head, headLength, fileSize))
            return loadPlainBmp(path, opened, *plain);
        checkBmp(path, opened, fileSize);
        if (!opened.bytes.empty())
            return loadRewrittenBmp(opened.bytes);
        break;
    case SourceKind::Pcx: {
        const MappedFile file(path, descriptor, fileSize);
        return fromRasterRead(path, opened, decodePcx(file.data(), file.size()));
    }
    case SourceKind::Gif:
        return loadGif(path, opened, fileSize, allFrames);
    case SourceKind::Png:
        if (auto animation = loadApng(path, opened, fileSize, allFrames))
            return *animation;
        break;
    case SourceKind::Tiff:
        return loadTiff(path, opened, fileSize, allFrames);
    case SourceKind::Heif:
        requireModule("heif");
        opened.uncountedFrames = isHeifSequence(head, headLength);
        return loadFramed(opened, allFrames);
    case SourceKind::Webp:
        return loadFramed(opened, allFrames);
    case SourceKind::Jp2k: {
        const MappedFile file(path, descriptor, fileSize);
        if (const auto refused = jpeg2000Refusal(file.data(), file.size()))
            refuseSource(path, *refused);
        break;
    }
    default:
        break;
    }
    if (decodedByMagick(opened.kind))
        return loadThroughMagick(descriptor, opened.kind);
    return loadNatively(vips::VSource::new_from_descriptor(descriptor), opened.kind, false);
}

} // namespace iview
