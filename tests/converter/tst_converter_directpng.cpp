// JPEG to PNG without libvips: which JPEGs the direct conversion takes, and that the converter's outcome with
// it is the pipeline's, the same pixels to the last sample, the same profile and stored resolution, wherever
// it takes a picture; what it does not take, the pipeline converts or refuses as before.
#include "checks/pixelcap.h"
#include "convertertestkit.h"
#include "direct/pngfromjpeg.h"
#include "directoutcome.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>

#include <jpeglib.h>
#include <libdeflate.h>

using namespace iview;
using vips::VImage;

namespace {

/** Whether the direct conversion takes a source; Either for damage that may still decode without a warning.
 */
enum class Take { Yes, No, Either };

/** A JPEG written with Debian's libjpeg, which can make what libvips' saver cannot. */
struct JpegRecipe
{
    int width = 160;
    int height = 120;
    // 1 for grey, 3 for colour, 4 for CMYK. The stored colour space and the sampling factors below
    // count for 3 alone.
    int components = 3;
    J_COLOR_SPACE stored = JCS_YCbCr; // JCS_RGB stores the colours untransformed
    int lumaH = 2;                    // the luma's sampling factors against the chroma's 1 x 1
    int lumaV = 2;
    bool progressive = false;
    bool arithmetic = false;
    // Counted in rows of coded blocks, not pixel rows; 0 writes no restart markers.
    int restartRows = 0;
    int jfifUnit = 0; // -1: no JFIF header; libjpeg's own header, square pixels, by default
    // The densities are written with the JFIF header, so they have no effect when the unit is -1.
    int xDensity = 1;
    int yDensity = 1;
    QByteArray exif; // a TIFF structure
    QByteArray icc;
    QByteArray xmp;
    QByteArray comment;
};

/** Photo-like samples: gradients across and down and a noise of its own, the same on every run. */
std::vector<std::uint8_t> samples(int width, int height, int components)
{
    // The cast comes first so that the product is computed in size_t and not in int.
    std::vector<std::uint8_t> out(std::size_t(width) * height * components);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // A fixed seed and unsigned arithmetic that wraps at 2^32 give the same noise
                // everywhere. Its upper bits are used, cut to -20 .. 20: the first step yields a
                // grain of 14, so the first sample is 14.
                noise = noise * 1103515245u + 12345u;
                const int grain = int(noise >> 16) % 41 - 20;
                // The first channel rises from left to right, the second from top to bottom, and
                // the others stay around 128. The clamp below is needed because the grain can push
                // either end of a gradient out of 0 .. 255.
                const int base = c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : 128;
                out[(std::size_t(y) * width + x) * components + c] =
                    std::uint8_t(std::clamp(base + grain, 0, 255));
            }
    return out;
}

// Runs libjpeg's calls in the order they depend on: input format, defaults, stored colour space,
// then the settings those calls would reset, then start, markers, rows and finish.
QByteArray encode(const JpegRecipe &recipe)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the compressor is created, as creation may already
    // report through it. The standard one ends the process on an error, so an impossible recipe
    // stops the test program and does not come back as an empty array.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and enlarges the buffer itself; pointer and size are final after
    // jpeg_finish_compress, and freeing it falls to this function.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(recipe.width);
    info.image_height = JDIMENSION(recipe.height);
    info.input_components = recipe.components;
    // Must be set before jpeg_set_defaults, which derives the stored colour space from it.
    info.in_color_space = recipe.components == 1   ? JCS_GRAYSCALE
                          : recipe.components == 4 ? JCS_CMYK
                                                   : JCS_RGB;
    jpeg_set_defaults(&info);
    if (recipe.components == 3)
        jpeg_set_colorspace(&info, recipe.stored);
    // The TRUE keeps the quantisation values within 8 bits, as a baseline JPEG requires.
    jpeg_set_quality(&info, 85, TRUE);
    if (recipe.components == 3) {
        // Set after the colour space, because jpeg_set_colorspace resets the sampling factors. The
        // other two components stay at 1 x 1, so 2 x 2 here means 4:2:0, 2 x 1 means 4:2:2 and 1 x
        // 2 means 4:4:0.
        info.comp_info[0].h_samp_factor = recipe.lumaH;
        info.comp_info[0].v_samp_factor = recipe.lumaV;
    }
    if (recipe.progressive)
        jpeg_simple_progression(&info);
    info.arith_code = recipe.arithmetic;
    info.restart_in_rows = recipe.restartRows;
    // Also after the colour space, which decides by itself whether a JFIF header is written; this
    // overrides that choice.
    info.write_JFIF_header = recipe.jfifUnit >= 0;
    if (recipe.jfifUnit >= 0) {
        info.density_unit = UINT8(recipe.jfifUnit);
        info.X_density = UINT16(recipe.xDensity);
        info.Y_density = UINT16(recipe.yDensity);
    }
    // Writes the start of the file with the JFIF header. Further markers are allowed from here
    // until the first row is written, which is why they follow now.
    jpeg_start_compress(&info, TRUE);
    const auto marker = [&info](int code, const QByteArray &name, const QByteArray &body) {
        const QByteArray data = name + body;
        jpeg_write_marker(&info, code, reinterpret_cast<const JOCTET *>(data.constData()),
                          unsigned(data.size()));
    };
    // EXIF and XMP share the same marker code and are told apart by the name at the start of the
    // data. Both names contain zeros, so their lengths are given: 6 and 29 bytes.
    if (!recipe.exif.isEmpty())
        marker(JPEG_APP0 + 1, QByteArray("Exif\0\0", 6), recipe.exif);
    if (!recipe.xmp.isEmpty())
        marker(JPEG_APP0 + 1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29), recipe.xmp);
    if (!recipe.comment.isEmpty())
        marker(JPEG_COM, {}, recipe.comment);
    // Splits a profile too large for one marker over several, which the plain marker helper above
    // does not do.
    if (!recipe.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(recipe.icc.constData()),
                               unsigned(recipe.icc.size()));
    const auto pixels = samples(recipe.width, recipe.height, recipe.components);
    // libjpeg advances next_scanline with each row written, so it serves as both the loop counter
    // and the row's index. The cast is there because the interface takes non-const rows, though it
    // just reads them.
    while (info.next_scanline < info.image_height) {
        auto *row = const_cast<JSAMPLE *>(pixels.data() +
                                          std::size_t(info.next_scanline) * recipe.width * recipe.components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied before the buffer is freed. It came from malloc inside libjpeg, so free
    // is the match for it.
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return jpeg;
}

/** A JPEG as libvips' saver writes it: EXIF, no JFIF header. */
QByteArray savedByLibvips(vips::VOption *options)
{
    // Gives the size alone; nothing else of the recipe reaches libvips.
    const JpegRecipe recipe;
    const auto pixels = samples(recipe.width, recipe.height, 3);
    // The image refers to this memory without copying it, so the samples must live until the save
    // below has run.
    const VImage picture = VImage::new_from_memory(const_cast<std::uint8_t *>(pixels.data()), pixels.size(),
                                                   recipe.width, recipe.height, 3, VIPS_FORMAT_UCHAR)
                               .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return test::bytesOf(picture.jpegsave_buffer(options->set("Q", 85)));
}

/** Where the first scan's entropy-coded data starts. */
qsizetype scanStart(const QByteArray &jpeg)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    // The two bytes after the marker hold the header's length and count themselves. A scan of
    // three components has a length of 12, so its data starts 14 bytes after the marker.
    return sos + 2 + (quint8(jpeg[sos + 2]) << 8 | quint8(jpeg[sos + 3]));
}

// Takes the picture by value, so the rows that share one encoded JPEG each damage a copy.
QByteArray withByte(QByteArray jpeg, qsizetype at, char value)
{
    jpeg[at] = value;
    return jpeg;
}

/** A chunk's data in a PNG, or a null array when it has none. */
QByteArray chunkOf(const QByteArray &png, const char *type)
{
    // Starts after the 8-byte signature and steps from chunk to chunk, so letters inside a chunk's
    // data are never mistaken for a type. 12 is the size of a chunk without data; a header chunk
    // with 13 bytes leads from 8 to 33. The first match is returned, later chunks of the same type
    // are not joined to it.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        // The first byte is made unsigned before the shift, since a set top bit would not fit an
        // int.
        const quint32 length = quint32(quint8(png[at])) << 24 | quint8(png[at + 1]) << 16 |
                               quint8(png[at + 2]) << 8 | quint8(png[at + 3]);
        if (png.mid(at + 4, 4) == type)
            return png.mid(at + 8, length);
        at += 12 + qsizetype(length);
    }
    return {};
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty. For a refused picture both PNGs
    // are empty then, and the chunk comparisons still hold.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DirectResult converted(const QByteArray &jpeg, std::uint64_t cap = DefaultPixelCap)
{
    return pngFromJpeg(
        {{reinterpret_cast<const std::uint8_t *>(jpeg.constData()), std::size_t(jpeg.size())}, cap, 0});
}

QByteArray bytesOf(const DirectResult &result)
{
    return result ? QByteArray(reinterpret_cast<const char *>(result->data()), qsizetype(result->size()))
                  : QByteArray();
}

QByteArray be32Bytes(quint32 value)
{
    // Most significant byte first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

/** A chunk of that type and data, its length and CRC right. */
QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = type + data;
    // PNG's CRC covers the type and the data but not the length, so it is computed before the
    // length is put in front.
    const quint32 crc = libdeflate_crc32(0, typed.constData(), std::size_t(typed.size()));
    return be32Bytes(quint32(data.size())) + typed + be32Bytes(crc);
}

/** The PNG with its pixel data replaced by data. */
QByteArray withPixelData(QByteArray png, const QByteArray &data)
{
    // Takes out the whole chunk, from its length 4 bytes before the type to its CRC: the data and
    // 12 bytes around it. It expects the pixels in a single IDAT chunk; a second one would stay in
    // the picture.
    return png.replace(png.indexOf("IDAT") - 4, chunkOf(png, "IDAT").size() + 12, chunk("IDAT", data));
}

/** The PNG's rows as stored, each after its filter byte, through change, compressed again. */
QByteArray withRows(const QByteArray &png, int width, int height,
                    const std::function<void(QByteArray &)> &change)
{
    const QByteArray stored = chunkOf(png, "IDAT");
    // Sized for 8-bit RGB, one filter byte and three bytes a pixel: 160 x 120 gives 481 * 120 =
    // 57720 bytes. Without a place to report the actual size, libdeflate accepts data that fills
    // the buffer exactly and nothing shorter, so width and height must be the picture's own.
    QByteArray rows(qsizetype(1 + width * 3) * height, '\0');
    libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    libdeflate_zlib_decompress(decompressor, stored.constData(), std::size_t(stored.size()), rows.data(),
                               std::size_t(rows.size()), nullptr);
    libdeflate_free_decompressor(decompressor);
    // The callback may change the number of bytes as well as their values; what follows goes by
    // the array's new size.
    change(rows);
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(6);
    // Reserved for the worst case first, then cut to the length the compressor returns.
    QByteArray again(qsizetype(libdeflate_zlib_compress_bound(compressor, std::size_t(rows.size()))), '\0');
    again.resize(qsizetype(libdeflate_zlib_compress(compressor, rows.constData(), std::size_t(rows.size()),
                                                    again.data(), std::size_t(again.size()))));
    libdeflate_free_compressor(compressor);
    return withPixelData(png, again);
}

} // namespace

Q_DECLARE_METATYPE(Take)

class ConverterDirectPngTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before it builds the tables, which matters because some rows there are
    // already encoded by libvips.
    void initTestCase() { test::startVips(); }

    void convertsAsThePipelineDoes_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<Take>("take");

        // Encodes at once, so the table holds finished JPEG bytes and damaged rows can be cut from
        // them.
        const auto recipe = [](auto change) {
            JpegRecipe made;
            change(made);
            return encode(made);
        };
        QTest::newRow("4:2:0") << recipe([](JpegRecipe &) {}) << Take::Yes;
        QTest::newRow("4:2:2") << recipe([](JpegRecipe &s) { s.lumaV = 1; }) << Take::Yes;
        QTest::newRow("4:4:0") << recipe([](JpegRecipe &s) { s.lumaH = 1; }) << Take::Yes;
        QTest::newRow("4:4:4") << recipe([](JpegRecipe &s) { s.lumaH = s.lumaV = 1; }) << Take::Yes;
        QTest::newRow("grey") << recipe([](JpegRecipe &s) { s.components = 1; }) << Take::Yes;
        QTest::newRow("progressive 4:2:0")
            << recipe([](JpegRecipe &s) { s.progressive = true; }) << Take::Yes;
        QTest::newRow("progressive grey")
            << recipe([](JpegRecipe &s) { s.progressive = true, s.components = 1; }) << Take::Yes;
        // At 4:2:0 the 120 pixel rows make 8 rows of 16 x 16 blocks and so 7 restart markers
        // between them, numbered 0 to 6.
        QTest::newRow("restart markers every row")
            << recipe([](JpegRecipe &s) { s.restartRows = 1; }) << Take::Yes;
        QTest::newRow("1 x 1") << recipe([](JpegRecipe &s) { s.width = s.height = 1; }) << Take::Yes;
        // The coded area is 32 x 16, two blocks of 16 x 16, so 15 columns and 7 rows must be
        // dropped, and the chroma planes have odd sizes too, 9 x 5.
        QTest::newRow("17 x 9, 4:2:0 over partial blocks")
            << recipe([](JpegRecipe &s) { s.width = 17, s.height = 9; }) << Take::Yes;
        // Blocks are 8 wide and 16 high here, so the coded area is 16 x 32 and the cut falls on
        // the other side.
        QTest::newRow("9 x 17, 4:4:0 over partial blocks")
            << recipe([](JpegRecipe &s) { s.width = 9, s.height = 17, s.lumaH = 1; }) << Take::Yes;
        QTest::newRow("libvips' saver, EXIF without JFIF") << savedByLibvips(VImage::option()) << Take::Yes;
        QTest::newRow("libvips' saver, progressive 4:4:4")
            << savedByLibvips(VImage::option()
                                  ->set("interlace", true)
                                  ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF))
            << Take::Yes;

        // The resolution: JFIF's, overridden by EXIF's, 72 dpi when neither gives one.
        QTest::newRow("JFIF without a unit: the pixels' shape")
            << recipe([](JpegRecipe &s) { s.jfifUnit = 0, s.xDensity = 300, s.yDensity = 2; }) << Take::Yes;
        QTest::newRow("JFIF density 1 on one side: passed over")
            << recipe([](JpegRecipe &s) { s.jfifUnit = 1, s.xDensity = 300, s.yDensity = 1; }) << Take::Yes;
        QTest::newRow("JFIF dots per inch")
            << recipe([](JpegRecipe &s) { s.jfifUnit = 1, s.xDensity = 300, s.yDensity = 150; }) << Take::Yes;
        // 118 dots per centimetre are 11800 per metre, about 299.7 dpi. Rounding to 300 dpi on the
        // way would give 11811, which the comparison of the stored chunk shows.
        QTest::newRow("JFIF dots per centimetre")
            << recipe([](JpegRecipe &s) { s.jfifUnit = 2, s.xDensity = 118, s.yDensity = 59; }) << Take::Yes;
        // JFIF defines the units 0, 1 and 2, so a density with unit 3 has no meaning to carry
        // over.
        QTest::newRow("JFIF in an unknown unit")
            << recipe([](JpegRecipe &s) { s.jfifUnit = 3, s.xDensity = s.yDensity = 300; }) << Take::No;
        // In the rows here the block's arguments are the orientation, the resolution unit (1 none,
        // 2 inch, 3 centimetre), the two resolutions and the camera maker. 4 is not a unit EXIF
        // knows.
        QTest::newRow("EXIF resolution in an unknown unit")
            << recipe([](JpegRecipe &s) { s.exif = test::exifBlock(1, 4, 50, 50); }) << Take::No;
        QTest::newRow("no JFIF, no EXIF") << recipe([](JpegRecipe &s) { s.jfifUnit = -1; }) << Take::Yes;
        QTest::newRow("EXIF orientation 1, dots per inch over JFIF's") << recipe([](JpegRecipe &s) {
            s.jfifUnit = 1, s.xDensity = s.yDensity = 300, s.exif = test::exifBlock(1, 2, 200, 400);
        }) << Take::Yes;
        QTest::newRow("EXIF with a camera maker")
            << recipe([](JpegRecipe &s) { s.exif = test::exifBlock(1, 2, 72, 72, "Test Camera Works"); })
            << Take::Yes;
        QTest::newRow("EXIF resolution in centimetres")
            << recipe([](JpegRecipe &s) { s.exif = test::exifBlock(1, 3, 50, 50); }) << Take::Yes;
        QTest::newRow("EXIF resolution without a unit")
            << recipe([](JpegRecipe &s) { s.exif = test::exifBlock(1, 1, 50, 100); }) << Take::Yes;
        QTest::newRow("EXIF without orientation or resolution, JFIF's stands") << recipe([](JpegRecipe &s) {
            s.jfifUnit = 1, s.xDensity = s.yDensity = 300, s.exif = test::exifBlock(0);
        }) << Take::Yes;
        QTest::newRow("EXIF orientation 6: turned upright by the pipeline")
            << recipe([](JpegRecipe &s) { s.exif = test::exifBlock(6); }) << Take::No;
        // A TIFF structure starts with II or MM for its byte order. The rest of these 10 bytes
        // would pass as a little-endian header with an empty directory at offset 8, so the mark
        // alone is wrong.
        QTest::newRow("EXIF that is no TIFF structure")
            << recipe([](JpegRecipe &s) { s.exif = QByteArray("XX*\0\x08\0\0\0\0\0", 10); }) << Take::No;

        // A TIFF header takes 8 bytes, so even its byte order cannot be read from one.
        QTest::newRow("EXIF too short for a TIFF header")
            << recipe([](JpegRecipe &s) { s.exif = QByteArray(1, '\0'); }) << Take::No;
        QTest::newRow("sRGB profile")
            << recipe([](JpegRecipe &s) { s.icc = test::builtInProfile("srgb"); }) << Take::Yes;
        QTest::newRow("Display P3 profile")
            << recipe([](JpegRecipe &s) { s.icc = test::builtInProfile("p3"); }) << Take::Yes;
        QTest::newRow("CMYK profile on a colour picture")
            << recipe([](JpegRecipe &s) { s.icc = test::builtInProfile("cmyk"); }) << Take::No;
        // The profile describes three channels and the picture has one.
        QTest::newRow("sRGB profile on a grey picture: not its colours")
            << recipe([](JpegRecipe &s) { s.components = 1, s.icc = test::builtInProfile("srgb"); })
            << Take::No;
        QTest::newRow("XMP") << recipe([](JpegRecipe &s) { s.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>"; })
                             << Take::No;
        QTest::newRow("comment") << recipe([](JpegRecipe &s) { s.comment = "made by the tests"; })
                                 << Take::No;
        QTest::newRow("CMYK, Adobe-transformed")
            << recipe([](JpegRecipe &s) { s.components = 4; }) << Take::No;
        QTest::newRow("RGB stored untransformed")
            << recipe([](JpegRecipe &s) { s.stored = JCS_RGB; }) << Take::No;
        QTest::newRow("arithmetic coding") << recipe([](JpegRecipe &s) { s.arithmetic = true; }) << Take::No;
        QTest::newRow("chroma a quarter across (4:1:1)")
            << recipe([](JpegRecipe &s) { s.lumaH = 4, s.lumaV = 1; }) << Take::No;

        const QByteArray plain = recipe([](JpegRecipe &) {});
        const QByteArray restarts = recipe([](JpegRecipe &s) { s.restartRows = 1; });
        // Changes the frame's marker and nothing else, so the refusal rests on the frame type and
        // not on unreadable data.
        QTest::newRow("extended sequential frame")
            << withByte(plain, plain.indexOf("\xFF\xC0"), '\xC1') << Take::No;
        QTest::newRow("cut short") << plain.left(plain.size() * 2 / 3) << Take::No;
        // The last two bytes are the end marker; all the pixel data is still there.
        QTest::newRow("cut before the end marker") << plain.chopped(2) << Take::No;
        QTest::newRow("garbage after the end") << plain + "garbage" << Take::No;
        QTest::newRow("a second picture after the end") << plain + plain << Take::No;
        // A flipped bit may still read as valid codes: what matters is that both give the same outcome.
        const qsizetype middle = (scanStart(plain) + plain.size()) / 2;
        QTest::newRow("a flipped byte in the scan")
            << withByte(plain, middle, char(plain[middle] ^ 0x5A)) << Take::Either;
        // In coded data a 0xFF byte is followed by a stuffed zero, so this pair can be nothing but
        // the marker. Number 2 becomes number 5, and the decoder meets it where 2 is due.
        QTest::newRow("a restart marker out of order")
            << withByte(restarts, restarts.indexOf("\xFF\xD2") + 1, '\xD5') << Take::No;
        // The fourth restart marker turns into an end marker, so the picture seems to finish
        // halfway with data after it.
        QTest::newRow("an end marker inside the scan")
            << withByte(restarts, restarts.indexOf("\xFF\xD3") + 1, '\xD9') << Take::No;
    }

    void convertsAsThePipelineDoes()
    {
        QFETCH(QByteArray, jpeg);
        QFETCH(Take, take);

        // The direct call shows whether the conversion takes the picture; the two converter runs
        // below show that the result is the same either way.
        const DirectResult direct = converted(jpeg);
        if (take != Take::Either)
            QCOMPARE(direct.has_value(), take == Take::Yes);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString source = folder.filePath(QStringLiteral("source.jpg"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
        file.close();
        const QString destination = folder.filePath(QStringLiteral("picture.png"));
        const test::Outcome directOutcome = test::outcomeOf(source, destination, true);
        // Read before the second run, which writes to the same destination.
        const QByteArray directPng = fileBytes(destination);
        const test::Outcome pipeline = test::outcomeOf(source, destination, false);
        const QByteArray pipelinePng = fileBytes(destination);
        test::compareOutcomes(directOutcome, pipeline);
        // A failed comparison inside the helper returns from the helper alone, so without this the
        // test would go on and bury the first difference under later ones.
        if (QTest::currentTestFailed())
            return;
        // The converter's file must hold exactly the bytes of the direct call, which ties the run
        // to the direct route and not just to equal pixels.
        if (direct)
            QCOMPARE(directPng,
                     QByteArray(reinterpret_cast<const char *>(direct->data()), qsizetype(direct->size())));
        // The resolution as stored, finer than the harness' whole dots per inch, and the colour type and
        // depth.
        QCOMPARE(chunkOf(directPng, "pHYs"), chunkOf(pipelinePng, "pHYs"));
        QCOMPARE(chunkOf(directPng, "IHDR"), chunkOf(pipelinePng, "IHDR"));
        QStringList expected{QStringLiteral("source.jpg")};
        if (pipeline.written)
            expected.prepend(QStringLiteral("picture.png"));
        QCOMPARE(test::entriesOf(folder.path()), expected);
    }

    /** The source's EXIF block goes into the PNG as it is; the pipeline's libvips writes its own. */
    void keepsTheExifBlockAsStored()
    {
        JpegRecipe recipe;
        recipe.exif = test::exifBlock(1, 2, 200, 400);
        const DirectResult direct = converted(encode(recipe));
        QVERIFY(direct);
        // The PNG chunk holds the TIFF structure without the six-byte name that JPEG puts before
        // it, so it is compared with the recipe's block and not with the marker's data.
        QCOMPARE(
            chunkOf(QByteArray(reinterpret_cast<const char *>(direct->data()), qsizetype(direct->size())),
                    "eXIf"),
            recipe.exif);
    }

    // The read-back of a PNG written directly, before its source may go: what a strict decode refuses is
    // refused, and a whole picture of the size it was written at is taken.
    void readsBackOnlyAWholePng_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<int>("width"); // of the picture it was written from
        QTest::addColumn<bool>("whole");

        const JpegRecipe recipe;
        // A real output of the direct conversion is the base of nearly every row. Were it refused,
        // the array would be empty and the test's first check would fail.
        const QByteArray plain = bytesOf(converted(encode(recipe)));
        JpegRecipe greyRecipe;
        greyRecipe.components = 1;
        greyRecipe.stored = JCS_GRAYSCALE;
        JpegRecipe withMetadata;
        withMetadata.exif = test::exifBlock(1, 2, 200, 400);
        const int w = recipe.width;
        const int h = recipe.height;
        QTest::newRow("RGB") << plain << w << true;
        QTest::newRow("grey") << bytesOf(converted(encode(greyRecipe))) << w << true;
        QTest::newRow("with an EXIF block") << bytesOf(converted(encode(withMetadata))) << w << true;
        // Nothing is wrong with these bytes; the size asked for, 161 instead of 160, does not
        // match the header.
        QTest::newRow("another width") << plain << w + 1 << false;
        const qsizetype pixels = plain.indexOf("IDAT") + 4;
        // The copy matters, since replace changes the array it is called on and the later rows
        // need the plain picture.
        QTest::newRow("a flipped byte in the pixels")
            << QByteArray(plain).replace(pixels + 40, 1, "\x55") << w << false;
        // An end chunk has no data, so its CRC is the same in every PNG and ends in 0x82; writing
        // 0x55 is sure to change it.
        QTest::newRow("a flipped byte in the end chunk's CRC")
            << QByteArray(plain).replace(plain.size() - 1, 1, "\x55") << w << false;
        QTest::newRow("cut in the pixels") << plain.left(pixels + 100) << w << false;
        QTest::newRow("no end chunk") << plain.chopped(12) << w << false;
        QTest::newRow("bytes after the end") << plain + "trailing" << w << false;
        // Damage the CRC does not show, since it was made anew over it.
        QTest::newRow("pixel data that does not inflate")
            << withPixelData(plain, chunkOf(plain, "IDAT").left(200)) << w << false;
        // Drops the last 481 bytes, a filter byte and 160 pixels, while the header still promises
        // 120 rows.
        QTest::newRow("a row too few")
            << withRows(plain, w, h, [w](QByteArray &rows) { rows.chop(1 + w * 3); }) << w << false;
        // Offset 481 * 5 is the filter byte of the sixth row. PNG defines the filters 0 to 4, so 5
        // is the first value without a meaning.
        QTest::newRow("a filter PNG does not know")
            << withRows(plain, w, h, [w](QByteArray &rows) { rows[(1 + w * 3) * 5] = 5; }) << w << false;
        // The counterpart to the two rows above: unpacking and packing without a change is
        // accepted, so their refusal comes from the changed rows and not from the helper.
        QTest::newRow("the rows compressed again, whole")
            << withRows(plain, w, h, [](QByteArray &) {}) << w << true;
        // The chunk is well formed, with a keyword, a zero, a text and a right CRC, and stands
        // before the end chunk. It is refused for its type.
        QTest::newRow("a chunk it never writes")
            << QByteArray(plain).insert(plain.size() - 12, chunk("tEXt", QByteArray("a\0bc", 4))) << w
            << false;
    }

    void readsBackOnlyAWholePng()
    {
        QFETCH(QByteArray, png);
        QFETCH(int, width);
        QFETCH(bool, whole);
        QVERIFY(!png.isEmpty());
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(png.constData());
        // The expected height is the recipe's default in every row; the width alone varies.
        QCOMPARE(writtenPngIsWhole({bytes, std::size_t(png.size())}, std::uint32_t(width),
                                   std::uint32_t(JpegRecipe().height)),
                 whole);
    }

    void leavesLargePicturesToThePipeline_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<quint64>("cap");
        QTest::addColumn<bool>("taken");
        constexpr int Width = 2048;
        // Rounded down, so this many rows of 2048 pixels stay within the limit and one more goes
        // over it, whatever the limit's value.
        constexpr int MostRows = int(LargestDirectPicture / Width);
        QTest::newRow("the largest taken") << Width << MostRows << quint64(DefaultPixelCap) << true;
        QTest::newRow("a row more") << Width << MostRows + 1 << quint64(DefaultPixelCap) << false;
        // The cap itself is still allowed: 10000 pixels pass at a cap of 10000, while the 10100 of
        // the next row do not.
        QTest::newRow("at the user's cap") << 100 << 100 << quint64(100 * 100) << true;
        QTest::newRow("over the user's cap") << 100 << 101 << quint64(100 * 100) << false;
    }

    void leavesLargePicturesToThePipeline()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(quint64, cap);
        QFETCH(bool, taken);
        JpegRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        // Checks the decision alone, without running the converter on the picture.
        QCOMPARE(converted(encode(recipe), cap).has_value(), taken);
    }
};

QTEST_GUILESS_MAIN(ConverterDirectPngTest)
#include "tst_converter_directpng.moc"
