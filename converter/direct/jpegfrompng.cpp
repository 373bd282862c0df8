#include "direct/jpegfrompng.h"

#include "base/byteorder.h"
#include "checks/pixelcap.h"
#include "direct/exifblock.h"

// jpeglib.h uses size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace iview {

namespace {

constexpr std::size_t ChunkFrame = 12; // length, type and CRC around a chunk's data
constexpr std::size_t HeaderLength = 13;
constexpr std::uint32_t LongestChunk = 0x7fffffff;
constexpr std::uint8_t ExifMarkerHead[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t LongestMarkerData = 65533;
constexpr int FullChromaQuality = 90; // from this quality on, the pipeline's encoder keeps chroma whole

enum ColourType : int { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, RgbAlpha = 6 };

/** What the chunk walk learns of a PNG before libpng reads it. */
struct PngLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colourType = Grey;
    bool transparency = false; // a tRNS chunk
    std::span<const std::uint8_t> exif;
};

/**
 * The chunks taken before the pixels: the colours, and the metadata the pipeline carries over (pHYs, iCCP,
 * eXIf) or has no use for. Text chunks are not taken: the pipeline's libvips reads some of them as metadata.
 */
bool takenBeforePixels(std::string_view type)
{
    for (const std::string_view taken :
         {"PLTE", "tRNS", "pHYs", "iCCP", "eXIf", "gAMA", "cHRM", "sRGB", "sBIT", "bKGD", "tIME"})
        if (type == taken)
            return true;
    return false;
}

/**
 * The layout of a PNG made of taken chunks alone: the header first, then colours and metadata, the pixels,
 * and the end chunk as the file's last bytes. Nothing for anything else, interlaced pixels included.
 */
std::optional<PngLayout> walkChunks(std::span<const std::uint8_t> png)
{
    if (png.size() < sizeof PngSignature ||
        !std::equal(std::begin(PngSignature), std::end(PngSignature), png.begin()))
        return std::nullopt;
    PngLayout layout;
    bool pixelsSeen = false;
    std::size_t at = sizeof PngSignature;
    while (png.size() - at >= ChunkFrame) {
        const std::uint32_t length = be32(&png[at]);
        if (length > LongestChunk || length > png.size() - at - ChunkFrame)
            return std::nullopt;
        const std::string_view type(reinterpret_cast<const char *>(&png[at + 4]), 4);
        const std::span<const std::uint8_t> data = png.subspan(at + 8, length);
        const bool first = at == sizeof PngSignature;
        at += ChunkFrame + length;
        if (first != (type == "IHDR"))
            return std::nullopt;
        if (type == "IHDR") {
            // Interlaced pixels would have to be held whole; the pipeline streams them.
            if (length != HeaderLength || data[12] != 0)
                return std::nullopt;
            layout.width = be32(&data[0]);
            layout.height = be32(&data[4]);
            layout.colourType = data[9];
        } else if (type == "IDAT") {
            pixelsSeen = true;
        } else if (type == "IEND") {
            return pixelsSeen && length == 0 && at == png.size() ? std::optional(layout) : std::nullopt;
        } else if (pixelsSeen || !takenBeforePixels(type)) {
            return std::nullopt;
        } else if (type == "tRNS") {
            layout.transparency = true;
        } else if (type == "eXIf") {
            if (!layout.exif.empty())
                return std::nullopt;
            layout.exif = data;
        }
    }
    return std::nullopt;
}

/**
 * The state the codecs' callbacks share. Nothing in it has a destructor, since a codec's error leaves through
 * longjmp.
 */
struct Codecs
{
    std::span<const std::uint8_t> png;
    std::size_t readAt = 0;
    bool warned = false;
    std::jmp_buf failed;
    png_structp reader = nullptr;
    png_infop info = nullptr;
    jpeg_compress_struct writer = {};
    jpeg_error_mgr writerErrors = {};
    bool writerCreated = false;
    unsigned char *jpeg = nullptr; // the encoder's output, grown with malloc
    unsigned long jpegLength = 0;
};

[[noreturn]] void pngFailed(png_structp reader, png_const_charp)
{
    std::longjmp(static_cast<Codecs *>(png_get_error_ptr(reader))->failed, 1);
}

void pngWarned(png_structp reader, png_const_charp)
{
    static_cast<Codecs *>(png_get_error_ptr(reader))->warned = true;
}

void pngRead(png_structp reader, png_bytep data, std::size_t length)
{
    auto *codecs = static_cast<Codecs *>(png_get_io_ptr(reader));
    if (length > codecs->png.size() - codecs->readAt)
        png_error(reader, "the file is cut short");
    std::memcpy(data, codecs->png.data() + codecs->readAt, length);
    codecs->readAt += length;
}

[[noreturn]] void jpegFailed(j_common_ptr writer)
{
    std::longjmp(static_cast<Codecs *>(writer->client_data)->failed, 1);
}

void jpegMessage(j_common_ptr writer, int level)
{
    if (level < 0)
        static_cast<Codecs *>(writer->client_data)->warned = true;
}

/** The buffers the rows pass through, sized by the caller from the header. */
struct RowBuffers
{
    std::uint8_t *decoded;    // a row as libpng gives it, alpha last
    std::uint8_t *flattened;  // the same row on white, when it has alpha
    const std::uint8_t *exif; // the APP1 marker's data: "Exif\0\0" and the block
    unsigned exifLength;      // 0 without an EXIF block
    unsigned decodedChannels; // 1 to 4
    bool grey;
};

/** Alpha flattened onto white, as the pipeline's libvips does: v * a / 255, rounded down, plus 255 - a. */
void flattenOntoWhite(const std::uint8_t *row, std::uint8_t *flat, std::uint32_t width, unsigned channels)
{
    const unsigned colours = channels - 1;
    for (std::uint32_t x = 0; x < width; ++x, row += channels, flat += colours) {
        const unsigned alpha = row[colours];
        for (unsigned c = 0; c < colours; ++c)
            flat[c] = static_cast<std::uint8_t>(row[c] * alpha / 255 + (255 - alpha));
    }
}

/** The dots per inch of a pHYs density in pixels per metre, within what a JFIF header holds. */
UINT16 dotsPerInch(png_uint_32 perMetre)
{
    return static_cast<UINT16>(std::clamp(std::lround(perMetre * 0.0254), 1L, 65535L));
}

/**
 * Decodes the PNG row by row into the JPEG encoder; false on any error or warning of either. Holds nothing
 * with a destructor: a codec's error longjmps back here.
 */
bool transcode(Codecs &codecs, const PngLayout &layout, int quality, const RowBuffers &rows)
{
    if (setjmp(codecs.failed))
        return false;
    png_structp reader = codecs.reader;
    png_set_read_fn(reader, &codecs, pngRead);
    // What libpng would only warn about and carry on from is damage here.
    png_set_benign_errors(reader, 0);
    png_read_info(reader, codecs.info);
    // Palettes and transparency to colours and alpha, grey under 8 bits stretched to 8, 16 bits cut to their
    // high byte: the pipeline's 16-bit to 8-bit conversion.
    png_set_expand(reader);
    png_set_strip_16(reader);
    png_read_update_info(reader, codecs.info);
    if (png_get_channels(reader, codecs.info) != rows.decodedChannels ||
        png_get_rowbytes(reader, codecs.info) !=
            static_cast<std::size_t>(layout.width) * rows.decodedChannels)
        return false;

    jpeg_compress_struct &writer = codecs.writer;
    jpeg_create_compress(&writer);
    codecs.writerCreated = true;
    jpeg_mem_dest(&writer, &codecs.jpeg, &codecs.jpegLength);
    writer.image_width = layout.width;
    writer.image_height = layout.height;
    writer.input_components = rows.grey ? 1 : 3;
    writer.in_color_space = rows.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&writer);
    jpeg_set_quality(&writer, quality, TRUE);
    if (quality >= FullChromaQuality)
        for (int c = 0; c < writer.num_components; ++c)
            writer.comp_info[c].h_samp_factor = writer.comp_info[c].v_samp_factor = 1;
    // The encoder fits the Huffman tables itself, to the same bytes as the pipeline's fitting of a finished
    // stream, in less time: it holds the picture's coefficients for that, at most 13 MB for the largest
    // picture taken here, where the pipeline streams pictures of any size.
    writer.optimize_coding = TRUE;
    png_uint_32 xDensity = 0;
    png_uint_32 yDensity = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(reader, codecs.info, &xDensity, &yDensity, &unit) && unit == PNG_RESOLUTION_METER) {
        writer.density_unit = 1;
        writer.X_density = dotsPerInch(xDensity);
        writer.Y_density = dotsPerInch(yDensity);
    }
    jpeg_start_compress(&writer, TRUE);
    if (rows.exifLength > 0)
        jpeg_write_marker(&writer, JPEG_APP0 + 1, rows.exif, rows.exifLength);
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(reader, codecs.info, &profileName, &compression, &profile, &profileLength)) {
        // A profile of the other colour space would not be the picture's; libpng refuses most, not all.
        if (profileLength < 128 || std::string_view(reinterpret_cast<const char *>(profile) + 16, 4) !=
                                       (rows.grey ? "GRAY" : "RGB "))
            return false;
        jpeg_write_icc_profile(&writer, profile, profileLength);
    }

    const bool alpha = rows.decodedChannels == 2 || rows.decodedChannels == 4;
    JSAMPROW scanline = alpha ? rows.flattened : rows.decoded;
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        png_read_row(reader, rows.decoded, nullptr);
        if (alpha)
            flattenOntoWhite(rows.decoded, rows.flattened, layout.width, rows.decodedChannels);
        jpeg_write_scanlines(&writer, &scanline, 1);
    }
    // Through the end chunk, so every chunk's CRC is checked and no pixel data is left over.
    png_read_end(reader, nullptr);
    jpeg_finish_compress(&writer);
    return !codecs.warned;
}

} // namespace

DirectResult jpegFromPng(const DirectSource &source)
{
    const auto layout = walkChunks(source.bytes);
    if (!layout || layout->width == 0 || layout->height == 0 ||
        exceedsPixelCap(layout->width, layout->height, source.pixelCap) ||
        exceedsPixelCap(layout->width, layout->height, LargestDirectPicture))
        return std::nullopt;
    // The EXIF block goes over as it is, orientation included, as JPEG keeps it; one that is not a sound TIFF
    // structure is left to the pipeline.
    std::vector<std::uint8_t> exif;
    if (!layout->exif.empty()) {
        if (!exifOrientation(layout->exif) || layout->exif.size() > LongestMarkerData - sizeof ExifMarkerHead)
            return std::nullopt;
        exif.assign(std::begin(ExifMarkerHead), std::end(ExifMarkerHead));
        exif.insert(exif.end(), layout->exif.begin(), layout->exif.end());
    }
    const bool grey = layout->colourType == Grey || layout->colourType == GreyAlpha;
    const bool alpha =
        layout->colourType == GreyAlpha || layout->colourType == RgbAlpha || layout->transparency;
    const unsigned channels = (grey ? 1 : 3) + (alpha ? 1 : 0);
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(layout->width) * channels);
    std::vector<std::uint8_t> flattened(alpha ? static_cast<std::size_t>(layout->width) * (channels - 1) : 0);
    const RowBuffers rows{
        decoded.data(), flattened.data(), exif.data(), static_cast<unsigned>(exif.size()), channels, grey};

    Codecs codecs;
    codecs.png = source.bytes;
    codecs.writer.err = jpeg_std_error(&codecs.writerErrors);
    codecs.writerErrors.error_exit = jpegFailed;
    codecs.writerErrors.emit_message = jpegMessage;
    codecs.writer.client_data = &codecs;
    codecs.reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, &codecs, pngFailed, pngWarned);
    if (codecs.reader)
        codecs.info = png_create_info_struct(codecs.reader);
    const bool converted = codecs.info && transcode(codecs, *layout, source.quality, rows);
    png_destroy_read_struct(&codecs.reader, &codecs.info, nullptr);
    if (codecs.writerCreated)
        jpeg_destroy_compress(&codecs.writer);
    const std::unique_ptr<unsigned char, void (*)(void *)> stream(codecs.jpeg, std::free);
    if (!converted)
        return std::nullopt;
    return std::vector<std::uint8_t>(stream.get(), stream.get() + codecs.jpegLength);
}

} // namespace iview
