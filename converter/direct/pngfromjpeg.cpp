#include "direct/pngfromjpeg.h"

#include "base/byteorder.h"
#include "checks/pixelcap.h"
#include "direct/exifblock.h"

// jpeglib.h needs the types of stdio.h and stddef.h declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace iview {

namespace {

// The source's structure, before libjpeg sees it.

constexpr std::uint8_t Baseline = 0xC0;
constexpr std::uint8_t Progressive = 0xC2;

/**
 * Whether the segments up to the first scan are those of a plain 8-bit baseline or progressive JPEG with
 * Huffman coding. libjpeg does not tell an extended sequential frame from a baseline one, nor does it refuse
 * markers it has no use for, so the frame type and the marker kinds are judged here.
 */
bool plainSegments(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    std::size_t at = 2;
    std::uint8_t frame = 0;
    for (;;) {
        if (at >= bytes.size() || bytes[at] != 0xFF)
            return false;
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at;
        if (at >= bytes.size())
            return false;
        const std::uint8_t marker = bytes[at++];
        if (marker == 0xDA)
            return frame == Baseline || frame == Progressive;
        if (bytes.size() - at < 2)
            return false;
        const std::uint32_t length = be16(&bytes[at]);
        if (length < 2 || length > bytes.size() - at)
            return false;
        const bool tables = marker == 0xC4 || marker == 0xDB || marker == 0xDD;
        const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (marker == Baseline || marker == Progressive) {
            if (frame != 0)
                return false;
            frame = marker;
        } else if (!tables && !metadata) {
            // Other frame types (extended, lossless, hierarchical, arithmetic), arithmetic conditioning,
            // DNL, restart or end markers out of place: nothing the pipeline's outcome could be foretold for.
            return false;
        }
        at += length;
    }
}

// The saved markers.

constexpr std::string_view JfifName{"JFIF\0", 5};
constexpr std::string_view IccName{"ICC_PROFILE\0", 12};

bool startsWith(const jpeg_saved_marker_ptr marker, std::string_view name)
{
    return marker->data_length >= name.size() && std::memcmp(marker->data, name.data(), name.size()) == 0;
}

struct Metadata
{
    bool plain = false;
    std::span<const std::uint8_t> exif; // the TIFF structure, without its name
    bool hasExif = false;
};

/**
 * The EXIF block, when the saved markers hold nothing else than one JFIF header, at most one EXIF block and
 * the pieces of an ICC profile. XMP, IPTC, comments, an Adobe header, a multi-picture index or a JFIF
 * extension are left to the pipeline, which decides what of them it keeps.
 */
Metadata examineMarkers(const jpeg_decompress_struct &info)
{
    Metadata metadata;
    int jfif = 0;
    int exif = 0;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->data_length != marker->original_length)
            return {};
        if (marker->marker == JPEG_APP0 && startsWith(marker, JfifName)) {
            ++jfif;
        } else if (marker->marker == JPEG_APP0 + 1 && startsWith(marker, ExifPrefix)) {
            ++exif;
            metadata.exif = {marker->data + ExifPrefix.size(), marker->data_length - ExifPrefix.size()};
            metadata.hasExif = true;
        } else if (!(marker->marker == JPEG_APP0 + 2 && startsWith(marker, IccName))) {
            return {};
        }
    }
    metadata.plain = jfif <= 1 && exif <= 1;
    return metadata;
}

/** The colours the decoder gives for a component layout it decodes exactly as the pipeline's libvips does. */
std::optional<J_COLOR_SPACE> outputSpace(const jpeg_decompress_struct &info)
{
    if (info.data_precision != 8 || info.arith_code || info.saw_Adobe_marker)
        return std::nullopt;
    const jpeg_component_info *component = info.comp_info;
    if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE &&
        component[0].h_samp_factor == 1 && component[0].v_samp_factor == 1)
        return JCS_GRAYSCALE;
    if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr)
        return std::nullopt;
    // 4:4:4, 4:2:2, 4:4:0 and 4:2:0: the chroma at full size or halved in either direction.
    if (component[0].h_samp_factor > 2 || component[0].v_samp_factor > 2)
        return std::nullopt;
    for (int chroma = 1; chroma < 3; ++chroma)
        if (component[chroma].h_samp_factor != 1 || component[chroma].v_samp_factor != 1)
            return std::nullopt;
    return JCS_RGB;
}

// The resolution, as libvips reads it.

/** Pixels a millimetre across and down. */
struct Resolution
{
    double x = 72.0 / 25.4;
    double y = 72.0 / 25.4;
};

/** What the EXIF block says of the resolution: nothing, a resolution, or something unsound. */
struct ExifResolution
{
    bool sound = true;
    std::optional<Resolution> resolution;
};

ExifResolution exifResolution(std::span<const std::uint8_t> tiff)
{
    const auto ifd0 = ExifIfd0::of(tiff);
    if (!ifd0)
        return {false, {}};
    constexpr std::uint32_t XResolution = 0x011A;
    constexpr std::uint32_t YResolution = 0x011B;
    constexpr std::uint32_t ResolutionUnit = 0x0128;
    constexpr std::uint32_t Short = 3;
    constexpr std::uint32_t Rational = 5;
    std::optional<double> x, y;
    std::optional<std::uint32_t> unit;
    for (std::size_t i = 0; i < ifd0->entries(); ++i) {
        const ExifIfd0::Entry entry = ifd0->entry(i);
        if (entry.tag == XResolution || entry.tag == YResolution) {
            const std::uint32_t at = ifd0->u32(entry.valueAt);
            if (entry.type != Rational || entry.count != 1 || at < 8 || at > ifd0->size() - 8)
                return {false, {}};
            const std::uint32_t numerator = ifd0->u32(at);
            const std::uint32_t denominator = ifd0->u32(at + 4);
            if (numerator == 0 || denominator == 0)
                return {false, {}};
            (entry.tag == XResolution ? x : y) = double(numerator) / double(denominator);
        } else if (entry.tag == ResolutionUnit) {
            if (entry.type != Short || entry.count != 1)
                return {false, {}};
            unit = ifd0->u16(entry.valueAt);
        }
    }
    if (!x && !y && !unit)
        return {};
    if (!x || !y || !unit)
        return {false, {}};
    switch (*unit) {
    case 1: // no unit: libvips takes the numbers as they are
        return {true, Resolution{*x, *y}};
    case 2:
        return {true, Resolution{*x / 25.4, *y / 25.4}};
    case 3:
        return {true, Resolution{*x / 10.0, *y / 10.0}};
    default:
        return {false, {}};
    }
}

/**
 * The JFIF density, overridden by a complete resolution in the EXIF block; 72 dpi when neither gives one.
 * libvips passes over a density of 1 on either side, the JFIF default, and takes a density without a unit as
 * the ratio of the pixels' height to their width.
 */
std::optional<Resolution> resolutionOf(const jpeg_decompress_struct &info, std::span<const std::uint8_t> exif)
{
    Resolution resolution;
    if (info.saw_JFIF_marker && info.X_density != 1 && info.Y_density != 1) {
        if (info.X_density == 0 || info.Y_density == 0)
            return std::nullopt;
        if (info.density_unit == 0)
            resolution.y = resolution.x * info.X_density / info.Y_density;
        else if (info.density_unit == 1)
            resolution = {info.X_density / 25.4, info.Y_density / 25.4};
        else if (info.density_unit == 2)
            resolution = {info.X_density / 10.0, info.Y_density / 10.0};
        else
            return std::nullopt;
    }
    if (!exif.empty()) {
        const ExifResolution stated = exifResolution(exif);
        if (!stated.sound)
            return std::nullopt;
        if (stated.resolution)
            resolution = *stated.resolution;
    }
    return resolution;
}

/** A resolution in pixels a metre, rounded as libvips rounds it; nothing when a PNG cannot hold it. */
std::optional<std::uint32_t> pixelsPerMetre(double pixelsPerMillimetre)
{
    const double perMetre = pixelsPerMillimetre * 1000.0;
    if (!(perMetre >= 0.5 && perMetre < 2147483647.0))
        return std::nullopt;
    return static_cast<std::uint32_t>(std::lround(perMetre));
}

// Decoding.

struct ErrorTrap
{
    jpeg_error_mgr manager; // first, so that libjpeg's pointer to it is a pointer to the trap
    std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorTrap *>(info->err)->jump, 1);
}

/** A warning (corrupt data, a premature end, extraneous bytes) leaves as an error does; traces do nothing. */
void warnOrTrace(j_common_ptr info, int level)
{
    if (level < 0)
        leave(info);
}

struct Decoder
{
    jpeg_decompress_struct info;
    ErrorTrap trap;
    JOCTET *icc = nullptr;
    unsigned iccLength = 0;

    Decoder()
    {
        std::memset(&info, 0, sizeof info);
        info.err = jpeg_std_error(&trap.manager);
        trap.manager.error_exit = leave;
        trap.manager.emit_message = warnOrTrace;
    }
    ~Decoder()
    {
        jpeg_destroy_decompress(&info); // takes a structure whose creation failed: its memory manager is null
        std::free(icc);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
};

/** The decoded picture, each row behind its filter byte and already filtered against its left neighbour. */
struct Picture
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    // A copy: the decoder's saved markers go with the picture's memory when its decoding finishes.
    std::vector<std::uint8_t> exif;
    Resolution resolution;
    std::vector<std::uint8_t> rows;
};

/**
 * Whether the header is one taken here, filling the picture's size, channels, EXIF block and resolution. Runs
 * no libjpeg function, so that it may hold what it likes: no error can jump over it.
 */
bool takeHeader(const jpeg_decompress_struct &info, const DirectSource &source, Picture &picture)
{
    const auto space = outputSpace(info);
    const Metadata metadata = examineMarkers(info);
    if (!space || !metadata.plain)
        return false;
    // An EXIF block too short for a TIFF header is no sound one either.
    if (metadata.hasExif && exifOrientation(metadata.exif) != 1)
        return false;
    const std::uint64_t width = info.image_width;
    const std::uint64_t height = info.image_height;
    if (width == 0 || height == 0 || width * height > LargestDirectPicture ||
        exceedsPixelCap(width, height, source.pixelCap))
        return false;
    const auto resolution = resolutionOf(info, metadata.exif);
    if (!resolution || !pixelsPerMetre(resolution->x) || !pixelsPerMetre(resolution->y))
        return false;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    picture.channels = *space == JCS_GRAYSCALE ? 1 : 3;
    picture.exif.assign(metadata.exif.begin(), metadata.exif.end());
    picture.resolution = *resolution;
    return true;
}

/**
 * Decodes the whole source into picture. libjpeg's errors and warnings leave through longjmp to here, so this
 * frame holds no object with a destructor: everything lives in the caller's decoder and picture.
 */
bool decode(Decoder &decoder, const DirectSource &source, Picture &picture)
{
    jpeg_decompress_struct &info = decoder.info;
    if (setjmp(decoder.trap.jump))
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, source.bytes.data(), static_cast<unsigned long>(source.bytes.size()));
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    for (int app = 0; app < 16; ++app)
        jpeg_save_markers(&info, JPEG_APP0 + app, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !takeHeader(info, source, picture))
        return false;
    // A profile whose pieces do not fit together is warned of, and so left to the pipeline.
    if (jpeg_read_icc_profile(&info, &decoder.icc, &decoder.iccLength) && decoder.iccLength < 128)
        return false;
    info.out_color_space = picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width != picture.width || info.output_height != picture.height ||
        info.output_components != picture.channels)
        return false;
    const std::size_t rowBytes = std::size_t(picture.width) * picture.channels;
    const std::size_t stride = rowBytes + 1;
    picture.rows.resize(stride * picture.height);
    const int channels = picture.channels;
    while (info.output_scanline < info.output_height) {
        std::uint8_t *const filter = picture.rows.data() + std::size_t(info.output_scanline) * stride;
        JSAMPROW row = filter + 1;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        constexpr std::uint8_t Sub = 1;
        *filter = Sub;
        // From the right, so that each sample is taken from its neighbour before that is replaced.
        for (std::size_t i = rowBytes; i-- > std::size_t(channels);)
            row[i] = static_cast<std::uint8_t>(row[i] - row[i - channels]);
    }
    jpeg_finish_decompress(&info);
    // Bytes after the end of the picture: a second picture, or something appended that the pipeline judges.
    return info.src->bytes_in_buffer == 0;
}

/**
 * Whether the profile is a sound one for the picture's colours; what becomes of any other is for the pipeline
 * to decide.
 */
bool fitsPicture(std::span<const std::uint8_t> profile, int channels)
{
    if (profile.size() < 128 || profile.size() != be32(&profile[0]))
        return false;
    const std::string_view space(reinterpret_cast<const char *>(&profile[16]), 4);
    return space == (channels == 1 ? "GRAY" : "RGB ");
}

// Writing.

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>;

/**
 * libdeflate at level 2, in one piece: the whole filtered picture is at hand anyway. On photo-like pictures
 * it compresses a 160 x 120 one in about a sixth of the time Debian's zlib takes at the pipeline's level 6,
 * to about 1 % fewer bytes than the pipeline's zlib-ng at 6, and a 1920 x 1080 one to under 1 % more. Level 1
 * is faster again but 2 to 3 % larger; zlib at its fastest levels is slower than this and larger too.
 */
constexpr int CompressionLevel = 2;

/** A zlib stream in a buffer of the largest size it may take, of which only what it fills is ever touched. */
struct Compressed
{
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t length = 0;

    std::span<const std::uint8_t> bytes() const { return {buffer.get(), length}; }
};

std::optional<Compressed> zlibStream(libdeflate_compressor *compressor, std::span<const std::uint8_t> data)
{
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
    // Not zeroed first: the largest picture's bound is over 6 MB, of which a photo fills less than half.
    Compressed stream{std::make_unique_for_overwrite<std::uint8_t[]>(bound), 0};
    stream.length =
        libdeflate_zlib_compress(compressor, data.data(), data.size(), stream.buffer.get(), bound);
    if (stream.length == 0)
        return std::nullopt;
    return stream;
}

void putChunk(std::vector<std::uint8_t> &out, const char (&type)[5], std::span<const std::uint8_t> head,
              std::span<const std::uint8_t> body = {})
{
    appendBe32(out, static_cast<std::uint32_t>(head.size() + body.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    appendBe32(out, libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt));
}

// Reading back what was written.

constexpr std::uint8_t LastFilter = 4; // Paeth

/** A chunk found by the walk: its type and its data, whose CRC has been checked. */
struct Chunk
{
    std::string_view type;
    std::span<const std::uint8_t> data;
};

/** The chunk at the start of bytes, when its length fits and its CRC is right; how far it reaches. */
std::optional<Chunk> chunkAt(std::span<const std::uint8_t> bytes, std::size_t &length)
{
    if (bytes.size() < 12)
        return std::nullopt;
    const std::uint32_t dataLength = be32(bytes.data());
    if (dataLength > bytes.size() - 12)
        return std::nullopt;
    const std::uint32_t crc = libdeflate_crc32(0, bytes.data() + 4, dataLength + 4);
    if (crc != be32(bytes.data() + 8 + dataLength))
        return std::nullopt;
    length = dataLength + 12;
    return Chunk{{reinterpret_cast<const char *>(bytes.data() + 4), 4}, bytes.subspan(8, dataLength)};
}

} // namespace

bool writtenPngIsWhole(std::span<const std::uint8_t> png, std::uint32_t width, std::uint32_t height)
{
    if (png.size() < sizeof PngSignature ||
        !std::equal(std::begin(PngSignature), std::end(PngSignature), png.begin()))
        return false;
    std::span<const std::uint8_t> rest = png.subspan(sizeof PngSignature);
    std::size_t length = 0;
    const auto header = chunkAt(rest, length);
    if (!header || header->type != "IHDR" || header->data.size() != 13 ||
        be32(header->data.data()) != width || be32(header->data.data() + 4) != height || width == 0 ||
        height == 0 || exceedsPixelCap(width, height, LargestDirectPicture))
        return false;
    // 8 bits of grey or RGB, deflate, adaptive filtering, no interlacing: what pngFromJpeg() writes.
    const std::uint8_t colourType = header->data[9];
    if (header->data[8] != 8 || (colourType != 0 && colourType != 2) || header->data[10] != 0 ||
        header->data[11] != 0 || header->data[12] != 0)
        return false;
    rest = rest.subspan(length);
    std::vector<std::uint8_t> deflated;
    bool pixelsEnded = false;
    for (;;) {
        const auto chunk = chunkAt(rest, length);
        if (!chunk)
            return false;
        rest = rest.subspan(length);
        if (chunk->type == "IEND") {
            if (!rest.empty() || !chunk->data.empty() || deflated.empty())
                return false;
            break;
        }
        if (chunk->type == "IDAT") {
            if (pixelsEnded)
                return false;
            deflated.insert(deflated.end(), chunk->data.begin(), chunk->data.end());
        } else if (chunk->type == "iCCP" || chunk->type == "eXIf" || chunk->type == "pHYs") {
            pixelsEnded = !deflated.empty();
            if (pixelsEnded)
                return false;
        } else {
            return false;
        }
    }
    const std::size_t rowLength = 1 + std::size_t(width) * (colourType == 0 ? 1 : 3);
    const std::size_t expected = rowLength * height;
    const auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(expected);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> decompressor(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::size_t inflated = 0;
    if (!decompressor ||
        libdeflate_zlib_decompress(decompressor.get(), deflated.data(), deflated.size(), rows.get(), expected,
                                   &inflated) != LIBDEFLATE_SUCCESS ||
        inflated != expected)
        return false;
    for (std::size_t row = 0; row < height; ++row)
        if (rows[row * rowLength] > LastFilter)
            return false;
    return true;
}

DirectResult pngFromJpeg(const DirectSource &source)
{
    if (!plainSegments(source.bytes))
        return std::nullopt;
    Decoder decoder;
    Picture picture;
    if (!decode(decoder, source, picture))
        return std::nullopt;
    const std::span<const std::uint8_t> icc(decoder.icc, decoder.iccLength);
    if (!icc.empty() && !fitsPicture(icc, picture.channels))
        return std::nullopt;

    const Compressor compressor(libdeflate_alloc_compressor(CompressionLevel), libdeflate_free_compressor);
    if (!compressor)
        return std::nullopt;
    const auto pixels = zlibStream(compressor.get(), picture.rows);
    // Released before the PNG is put together, so that a large picture's rows and its PNG are never held at
    // once.
    picture.rows = {};
    if (!pixels)
        return std::nullopt;
    std::optional<Compressed> profile;
    if (!icc.empty() && !(profile = zlibStream(compressor.get(), icc)))
        return std::nullopt;

    std::vector<std::uint8_t> png;
    png.reserve(pixels->length + (profile ? profile->length : 0) + picture.exif.size() + 128);
    png.insert(png.end(), std::begin(PngSignature), std::end(PngSignature));

    std::vector<std::uint8_t> header;
    appendBe32(header, picture.width);
    appendBe32(header, picture.height);
    constexpr std::uint8_t Grey = 0;
    constexpr std::uint8_t Rgb = 2;
    // 8 bits, the colour type, deflate, adaptive filtering, no interlacing.
    header.insert(header.end(), {8, picture.channels == 1 ? Grey : Rgb, 0, 0, 0});
    putChunk(png, "IHDR", header);
    if (profile) {
        // The name libvips gives the profile, then deflate.
        static constexpr std::array<std::uint8_t, 5> ProfileName = {'i', 'c', 'c', 0, 0};
        putChunk(png, "iCCP", ProfileName, profile->bytes());
    }
    if (!picture.exif.empty())
        putChunk(png, "eXIf", picture.exif);
    std::vector<std::uint8_t> density;
    appendBe32(density, *pixelsPerMetre(picture.resolution.x));
    appendBe32(density, *pixelsPerMetre(picture.resolution.y));
    constexpr std::uint8_t Metre = 1;
    density.push_back(Metre);
    putChunk(png, "pHYs", density);
    putChunk(png, "IDAT", pixels->bytes());
    putChunk(png, "IEND", {});
    return png;
}

} // namespace iview
