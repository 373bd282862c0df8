#include "pipeline/save.h"

#include "direct/exifblock.h"
#include "failure.h"
#include "jpegtables/fittedjpeg.h"
#include "pipeline/vipsruntime.h"
#include "writers/palettegif.h"
#include "writers/tga.h"
#include "writers/webpchunks.h"

#include <webp/encode.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace iview {

namespace {

using vips::VImage;
using vips::VOption;

constexpr int RawStripHeight = 64;

/** How hard libjxl works: see the JPEG XL saver. */
constexpr int JxlEffort = 6;

/** The longest side a WebP holds: 14 bits in its header. */
constexpr int LargestWebpSide = 16383;

[[noreturn]] void throwWriteFailed()
{
    vips_error("i_view32", "write failed");
    throw vips::VError();
}

gint64 targetWrite(VipsTargetCustom *, const void *data, gint64 length, FileSink *sink)
{
    return sink->writeAll(data, static_cast<std::size_t>(length)) ? length : -1;
}

gint64 targetRead(VipsTargetCustom *, void *buffer, gint64 length, FileSink *sink)
{
    ssize_t got;
    do
        got = read(sink->descriptor(), buffer, static_cast<std::size_t>(length));
    while (got < 0 && errno == EINTR);
    return got;
}

gint64 targetSeek(VipsTargetCustom *, gint64 offset, int whence, FileSink *sink)
{
    return lseek(sink->descriptor(), offset, whence);
}

int targetEnd(VipsTargetCustom *, FileSink *)
{
    return 0;
}

/** A libvips target writing through the sink, so a failed write keeps its system error. */
vips::VTarget targetFor(FileSink &sink)
{
    VipsTargetCustom *target = vips_target_custom_new();
    g_signal_connect(target, "write", G_CALLBACK(targetWrite), &sink);
    g_signal_connect(target, "read", G_CALLBACK(targetRead), &sink);
    g_signal_connect(target, "seek", G_CALLBACK(targetSeek), &sink);
    g_signal_connect(target, "end", G_CALLBACK(targetEnd), &sink);
    return vips::VTarget(VIPS_TARGET(target));
}

void writeBlob(VipsBlob *blob, FileSink &sink)
{
    std::size_t length = 0;
    const void *data = vips_blob_get(blob, &length);
    const bool written = sink.writeAll(data, length);
    vips_area_unref(VIPS_AREA(blob));
    if (!written)
        throwWriteFailed();
}

void saveThroughMagick(const VImage &picture, const char *magickFormat, FileSink &sink)
{
    requireModule("magick");
    // To memory, not to a file name, so ImageMagick cannot pick a coder from the name.
    writeBlob(picture.magicksave_buffer(VImage::option()->set("format", magickFormat)), sink);
}

/**
 * Baseline JPEG, which every reader takes, with Huffman tables fitted to the picture: the same pixels in
 * about 12 % fewer bytes. The encoder would fit them by holding every coefficient of the picture (93 MB for
 * 12 megapixels instead of 24); refitting the finished stream holds only its bytes.
 */
void saveJpeg(const VImage &picture, int quality, FileSink &sink)
{
    const std::unique_ptr<VipsBlob, void (*)(VipsBlob *)> blob(
        picture.jpegsave_buffer(VImage::option()->set("Q", quality)->set("optimize_coding", false)),
        [](VipsBlob *stream) { vips_area_unref(VIPS_AREA(stream)); });
    std::size_t length = 0;
    const auto *data = static_cast<const std::uint8_t *>(vips_blob_get(blob.get(), &length));
    // A stream the fitting does not take is written as the encoder made it: larger, the same pixels.
    const auto fitted = withFittedHuffmanTables({data, length});
    if (!(fitted ? sink.writeAll(fitted->data(), fitted->size()) : sink.writeAll(data, length)))
        throwWriteFailed();
}

/** Writes the picture's rows from the top, each as arrange() leaves a copy of it. */
template <typename Arrange> void saveRows(const VImage &picture, FileSink &sink, Arrange arrange)
{
    const vips::VRegion region = vips::VRegion::new_from_image(picture);
    const auto rowBytes = static_cast<std::size_t>(VIPS_IMAGE_SIZEOF_LINE(picture.get_image()));
    std::vector<unsigned char> row(rowBytes);
    for (int top = 0; top < picture.height(); top += RawStripHeight) {
        const int rows = std::min(RawStripHeight, picture.height() - top);
        region.prepare(0, top, picture.width(), rows);
        for (int y = top; y < top + rows; ++y) {
            const auto *stored =
                reinterpret_cast<const unsigned char *>(VIPS_REGION_ADDR(region.get_region(), 0, y));
            std::copy_n(stored, rowBytes, row.begin());
            arrange(row.data());
            if (!sink.writeAll(row.data(), rowBytes))
                throwWriteFailed();
        }
    }
}

/** Whether the converter writes the picture's GIF itself when its colours fit: one 8-bit frame of grey or
 * RGB. */
bool mayFitPalette(const VImage &picture)
{
    const VipsInterpretation space = picture.interpretation();
    const int bands = picture.bands();
    return picture.format() == VIPS_FORMAT_UCHAR && vips_image_get_n_pages(picture.get_image()) <= 1 &&
           vips_image_get_page_height(picture.get_image()) == picture.height() &&
           ((bands <= 2 && space == VIPS_INTERPRETATION_B_W) ||
            (bands >= 3 && bands <= 4 && space == VIPS_INTERPRETATION_sRGB));
}

/** The rows that fitted, as the pixels their indices name (transparent ones as 0 throughout, as libvips'
 * saver makes them anyway). */
std::vector<unsigned char> pixelsOfFitted(const PaletteFit &fit, int bands, std::size_t pixels)
{
    std::vector<unsigned char> samples;
    samples.reserve(pixels * static_cast<std::size_t>(bands));
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t index = fit.indices()[i];
        const auto &colour = fit.palette()[index];
        const bool transparent = fit.transparentIndex() == index;
        if (bands <= 2)
            samples.push_back(colour[0]);
        else
            samples.insert(samples.end(), colour.begin(), colour.end());
        if (bands % 2 == 0)
            samples.push_back(transparent ? 0 : 255);
    }
    return samples;
}

/**
 * GIF through libvips' saver, every frame kept. Since libvips 8.16 its writer merges a frame into the one
 * before when their colours, once fitted to a palette, come out the same: 31 frames a level of red apart
 * became one.
 */
void saveGifThroughLibvips(const VImage &picture, FileSink &sink)
{
    VOption *options = VImage::option();
#if VIPS_MAJOR_VERSION > 8 || (VIPS_MAJOR_VERSION == 8 && VIPS_MINOR_VERSION >= 16)
    options->set("keep_duplicate_frames", true);
#endif
    picture.gifsave_target(targetFor(sink), options);
}

/**
 * GIF. A picture of one frame whose colours fit a table of 256 is written by the converter itself, exactly:
 * libvips' saver quantises every picture, keeps one entry of the 256 to itself, and moved colours of such
 * pictures by up to 14 levels. Anything else (more colours, alpha other than none or full, frames) goes to
 * that saver; the rows read before the colours overflowed go with it, rebuilt from their indices.
 */
void saveGif(const VImage &picture, FileSink &sink)
{
    if (!mayFitPalette(picture)) {
        saveGifThroughLibvips(picture, sink);
        return;
    }
    const int width = picture.width(), height = picture.height(), bands = picture.bands();
    const vips::VRegion region = vips::VRegion::new_from_image(picture);
    const auto rowBytes = static_cast<std::size_t>(VIPS_IMAGE_SIZEOF_LINE(picture.get_image()));
    PaletteFit fit(bands);
    int top = 0;
    bool overflowed = false;
    std::vector<unsigned char> strip;
    for (; top < height && !overflowed; top += RawStripHeight) {
        const int rows = std::min(RawStripHeight, height - top);
        region.prepare(0, top, width, rows);
        strip.clear();
        for (int y = top; y < top + rows; ++y) {
            const auto *stored =
                reinterpret_cast<const unsigned char *>(VIPS_REGION_ADDR(region.get_region(), 0, y));
            strip.insert(strip.end(), stored, stored + rowBytes);
        }
        overflowed = !fit.add(strip);
    }
    // A picture with an alpha band reads back with one only when the GIF declares a transparent entry.
    if (!overflowed && (bands % 2 == 1 || fit.reserveTransparent())) {
        if (!writePaletteGif(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), fit,
                             [&sink](std::span<const std::uint8_t> bytes) {
                                 return sink.writeAll(bytes.data(), bytes.size());
                             }))
            throwWriteFailed();
        return;
    }
    // The rows that fitted, the strip whose colours overflowed, and the rows the decoder has still to give.
    const int stripRows = overflowed ? static_cast<int>(strip.size() / rowBytes) : 0;
    const int fittedRows = overflowed ? top - RawStripHeight : height;
    const std::vector<unsigned char> fitted =
        pixelsOfFitted(fit, bands, static_cast<std::size_t>(fittedRows) * static_cast<std::size_t>(width));
    std::vector<VImage> parts;
    const auto fromMemory = [&](const std::vector<unsigned char> &samples, int rows) {
        return VImage::new_from_memory(const_cast<unsigned char *>(samples.data()), samples.size(), width,
                                       rows, bands, VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", picture.interpretation()));
    };
    if (fittedRows > 0)
        parts.push_back(fromMemory(fitted, fittedRows));
    if (stripRows > 0)
        parts.push_back(fromMemory(strip, stripRows));
    if (fittedRows + stripRows < height)
        parts.push_back(
            picture.extract_area(0, fittedRows + stripRows, width, height - fittedRows - stripRows));
    VImage whole = parts.front();
    for (std::size_t part = 1; part < parts.size(); ++part)
        whole = whole.join(parts[part], VIPS_DIRECTION_VERTICAL);
    saveGifThroughLibvips(whole, sink);
}

void saveRaw(const VImage &picture, FileSink &sink)
{
    saveRows(picture, sink, [](unsigned char *) {});
}

/** TGA written here: ImageMagick's writer stores the rows from the top under a header that says the bottom.
 */
void saveTga(const VImage &picture, FileSink &sink)
{
    const auto width = static_cast<std::uint32_t>(picture.width());
    const auto height = static_cast<std::uint32_t>(picture.height());
    if (width > LargestTgaSide || height > LargestTgaSide) {
        vips_error("i_view32", "a TGA holds at most %u pixels a side", LargestTgaSide);
        throw vips::VError();
    }
    const auto header = tgaHeader(width, height, picture.bands());
    if (!sink.writeAll(header.data(), header.size()))
        throwWriteFailed();
    const int bands = picture.bands();
    saveRows(picture, sink, [width, bands](unsigned char *row) { tgaPixelOrder(row, width, bands); });
}

/**
 * A still picture of 8-bit sRGB samples, with or without alpha and without a profile or XMP, encoded by
 * libwebp itself at the settings libvips' saver gives it (its default preset at the quality, method 4), which
 * writes the same stream in less time: libvips' saver spends about 4 ms more on a 640 x 480 photo. Its EXIF
 * block goes over as the source stored it. Nothing is written for any other picture: false.
 */
bool saveStillWebp(const VImage &picture, int quality, FileSink &sink)
{
    const int bands = picture.bands();
    if (vips_image_get_page_height(picture.get_image()) != picture.height() ||
        picture.format() != VIPS_FORMAT_UCHAR || picture.interpretation() != VIPS_INTERPRETATION_sRGB ||
        (bands != 3 && bands != 4) || picture.get_typeof(VIPS_META_ICC_NAME) != 0 ||
        picture.get_typeof(VIPS_META_XMP_NAME) != 0)
        return false;
    std::size_t size = 0;
    const std::unique_ptr<std::uint8_t, void (*)(void *)> pixels(
        static_cast<std::uint8_t *>(picture.write_to_memory(&size)), g_free);
    WebPConfig config;
    WebPPicture encoded;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, float(quality)) || !WebPPictureInit(&encoded))
        return false;
    config.method = 4;
    encoded.width = picture.width();
    encoded.height = picture.height();
    const int stride = picture.width() * bands;
    const bool imported = bands == 4 ? WebPPictureImportRGBA(&encoded, pixels.get(), stride)
                                     : WebPPictureImportRGB(&encoded, pixels.get(), stride);
    WebPMemoryWriter stream;
    WebPMemoryWriterInit(&stream);
    encoded.writer = WebPMemoryWrite;
    encoded.custom_ptr = &stream;
    const bool done = imported && WebPEncode(&config, &encoded);
    WebPPictureFree(&encoded);
    const std::unique_ptr<WebPMemoryWriter, void (*)(WebPMemoryWriter *)> held(&stream,
                                                                               WebPMemoryWriterClear);
    if (!done) {
        vips_error("i_view32", "the WebP encoder failed (error %d)", int(encoded.error_code));
        throw vips::VError();
    }
    const std::span<const std::uint8_t> bytes(stream.mem, stream.size);
    std::optional<std::vector<std::uint8_t>> withExif;
    if (picture.get_typeof(VIPS_META_EXIF_NAME) != 0) {
        std::size_t length = 0;
        const auto *exif = static_cast<const std::uint8_t *>(picture.get_blob(VIPS_META_EXIF_NAME, &length));
        // libvips keeps the APP1 marker's "Exif\0\0" before the block; a WebP holds the block alone.
        if (length > ExifPrefix.size() &&
            std::string_view(reinterpret_cast<const char *>(exif), ExifPrefix.size()) == ExifPrefix) {
            exif += ExifPrefix.size();
            length -= ExifPrefix.size();
        }
        withExif = withExifChunk(bytes, std::uint32_t(picture.width()), std::uint32_t(picture.height()),
                                 {exif, length});
        if (!withExif)
            return false;
    }
    const bool written = withExif ? sink.writeAll(withExif->data(), withExif->size())
                                  : sink.writeAll(bytes.data(), bytes.size());
    if (!written)
        throwWriteFailed();
    return true;
}

/**
 * WebP at the quality asked for, every frame of an animation a key frame: the encoder would otherwise leave
 * the pixels that changed by less than the quality's error showing the frame before, so a slow change built
 * up frame after frame (42 dB for the first frame of a fading picture, 37 dB for the second).
 *
 * It keeps the metadata the source had and nothing more. libvips makes up an EXIF block (the resolution and
 * an orientation) for a picture that has none, which costs a WebP of a bare JPEG an extended header and an
 * EXIF chunk: about 200 bytes, 1 % of a 640 x 480 photo. Its option to keep metadata out is not kept by
 * libvips 8.14's WebP saver, so the chunk is taken out of the finished stream, the same way on both builds.
 */
void saveWebp(const VImage &picture, int quality, FileSink &sink)
{
    // An animation's frames stand one below the other: the side that counts is a frame's.
    const int frameHeight = vips_image_get_page_height(picture.get_image());
    if (picture.width() > LargestWebpSide || frameHeight > LargestWebpSide) {
        vips_error("i_view32", "a WebP holds at most %d pixels a side", LargestWebpSide);
        throw vips::VError();
    }
    if (saveStillWebp(picture, quality, sink))
        return;
    VOption *options = VImage::option()->set("Q", quality);
    if (frameHeight < picture.height())
        options->set("kmin", 0)->set("kmax", 1);
    if (picture.get_typeof(VIPS_META_EXIF_NAME) != 0) {
        picture.webpsave_target(targetFor(sink), options);
        return;
    }
    const std::unique_ptr<VipsBlob, void (*)(VipsBlob *)> blob(
        picture.webpsave_buffer(options), [](VipsBlob *stream) { vips_area_unref(VIPS_AREA(stream)); });
    std::size_t length = 0;
    const auto *data = static_cast<const std::uint8_t *>(vips_blob_get(blob.get(), &length));
    const auto bare = withoutExifChunk({data, length});
    if (!(bare ? sink.writeAll(bare->data(), bare->size()) : sink.writeAll(data, length)))
        throwWriteFailed();
}

} // namespace

bool FileSink::writeAll(const void *data, std::size_t length) noexcept
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (length > 0) {
        const ssize_t written = write(m_descriptor, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (!m_error)
                m_error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void savePicture(const VImage &picture, const TargetFormat &format, int quality, FileSink &sink)
{
    // No default: the compiler names a target added later without a saver.
    switch (format.target) {
    case Target::Jpeg:
        saveJpeg(picture, quality, sink);
        return;
    case Target::Png:
        // Each row stored as its difference from the pixel to its left: a photo shrinks by about 44 % against
        // unfiltered rows, and encodes no slower since there is less to compress. Trying every filter per row
        // saves under 2 % more for 40 % more time.
        picture.pngsave_target(targetFor(sink), VImage::option()->set("filter", VIPS_FOREIGN_PNG_FILTER_SUB));
        return;
    case Target::Tiff:
        // LZW in strips: every TIFF reader takes it, and libtiff packs it four times faster than deflate.
        picture.tiffsave_target(targetFor(sink),
                                VImage::option()
                                    ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)
                                    ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL));
        return;
    case Target::Gif:
        saveGif(picture, sink);
        return;
    case Target::Jp2:
        // libvips 8.14's JPEG 2000 saver spins forever when a write to its target fails (a full disk).
        writeBlob(picture.jp2ksave_buffer(), sink);
        return;
    case Target::Ppm:
        VImage::call("ppmsave_target", VImage::option()->set("in", picture)->set("target", targetFor(sink)));
        return;
    case Target::Pgm:
        VImage::call("pgmsave_target", VImage::option()->set("in", picture)->set("target", targetFor(sink)));
        return;
    case Target::Pbm:
        VImage::call("pbmsave_target", VImage::option()->set("in", picture)->set("target", targetFor(sink)));
        return;
    case Target::Raw:
        saveRaw(picture, sink);
        return;
    case Target::Tga:
        saveTga(picture, sink);
        return;
    case Target::Webp:
        saveWebp(picture, quality, sink);
        return;
    case Target::Avif:
        requireModule("heif");
        picture.heifsave_target(
            targetFor(sink),
            VImage::option()->set("Q", quality)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
        return;
    case Target::Jxl:
        requireModule("jxl");
        // Effort 6, not libjxl's 7: at 7 it searches the picture for repeated shapes, and on a scanned page
        // that search alone held 10 GB for 9 megapixels (bench/encoders); photos come out the same size.
        picture.jxlsave_target(targetFor(sink),
                               VImage::option()->set("Q", quality)->set("effort", JxlEffort));
        return;
    case Target::Bmp:
    case Target::Ico:
    case Target::Pcx:
        if (!format.magickName)
            break;
        saveThroughMagick(picture, format.magickName, sink);
        return;
    }
    // Only a format table that names a target without its saver gets here: never commit an empty file.
    throw Failure{InternalError, {}, "no saver for ." + std::string(format.extension) + " files"};
}

} // namespace iview
