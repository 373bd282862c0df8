// A small PNG to JPEG without libvips: every PNG the direct conversion takes gives exactly the pipeline's
// outcome (pixels, profile, EXIF, resolution), and every PNG it does not take, damaged ones first, is left to
// the pipeline, whose outcome then stands.
#include "checks/pixelcap.h"
#include "convertertestkit.h"
#include "direct/jpegfrompng.h"
#include "directoutcome.h"

#include <png.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace iview;
using vips::VImage;

namespace {

/** A PNG the test writes with libpng, so every colour type, depth and chunk is at hand. */
struct PngRecipe
{
    // An odd width makes rows of shallow depths end inside a byte: 61 samples of 1 bit fill five
    // bits of the eighth byte, 61 samples of 4 bits half of the 31st.
    int width = 61;
    int height = 37;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    bool transparency = false; // tRNS: a colour key, or a palette's alpha
    QByteArray profile;
    QByteArray exif;
    png_uint_32 perMetre = 0; // pHYs
    bool text = false;
};

/**
 * A sample of the test pattern: gradients both ways with a little noise, in 0 .. 2^depth - 1. At 16 bits the
 * low byte varies on its own, so a reduction to 8 bits other than cutting to the high byte shows.
 */
unsigned sample(int x, int y, int channel, const PngRecipe &recipe)
{
    // The highest value the depth can hold: 1 at 1 bit, 15 at 4 bits, 65535 at 16. For a palette
    // picture the sample is an index, so it stays below the number of entries.
    const unsigned top = (1u << recipe.bitDepth) - 1;
    const unsigned noise = (x * 7919u + y * 104729u + channel * 31u) % 23u;
    // The max keeps a picture one pixel wide from dividing by zero. The sum wraps at 256, so the
    // gradients have hard edges as well as smooth runs.
    const unsigned value =
        (x * 251u / unsigned(std::max(1, recipe.width - 1)) + y * 5u + channel * 60u + noise) % 256u;
    // At lower depths the 8-bit value is scaled down, so 128 becomes 128 * 15 / 255 = 7 at 4 bits.
    // At 16 bits it becomes the high byte: the first channel at x = 3, y = 0 is 33 << 8 | 39 =
    // 8487.
    return recipe.bitDepth == 16 ? value << 8 | (x * 13u + y * 7u + channel * 5u) % 256u : value * top / 255u;
}

// libpng calls this for each piece of output. The pointer it hands back is the one given to
// png_set_write_fn, the byte array that pngBytes returns in the end.
void appendToBytes(png_structp writer, png_bytep data, std::size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(writer))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

QByteArray pngBytes(const PngRecipe &recipe)
{
    QByteArray bytes;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    // libpng reports an error by jumping back to this point, so it must be set before the calls
    // that can fail. The empty result then trips the test's check that there is a PNG at all.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return {};
    }
    png_set_write_fn(writer, &bytes, appendToBytes, nullptr);
    png_set_IHDR(writer, info, recipe.width, recipe.height, recipe.bitDepth, recipe.colourType,
                 recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A palette has one entry for each index the depth can express: 2 at 1 bit, 16 at 4 bits. The
    // limit of 8 bits holds a 16-bit recipe, which writes no palette, to 256 entries.
    const int entries = 1 << std::min(recipe.bitDepth, 8);
    std::vector<png_color> palette(static_cast<std::size_t>(entries));
    std::vector<png_byte> paletteAlpha(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // Red rises, green falls and blue wraps at 256 (entry 4 gives 308, stored as 52), so a
        // mixed-up index or channel shows in the pixels.
        palette[i] = {png_byte(i * 255 / (entries - 1)), png_byte(255 - i * 255 / (entries - 1)),
                      png_byte(i * 77)};
        // Opacity rises with the index, from a fully transparent first entry to an opaque last
        // one.
        paletteAlpha[i] = png_byte(i * 255 / (entries - 1));
    }
    // The key is the colour the pattern has at x = 3, y = 0, so at least that pixel is
    // transparent. At 8 bits this is red 33, green 78, blue 146; a grey picture uses the first
    // value alone. The channel numbers must match those of the pixel loop, or the key might hit
    // nothing.
    png_color_16 key = {};
    key.gray = png_uint_16(sample(3, 0, 0, recipe));
    key.red = png_uint_16(sample(3, 0, 0, recipe));
    key.green = png_uint_16(sample(3, 0, 1, recipe));
    key.blue = png_uint_16(sample(3, 0, 2, recipe));
    if (recipe.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(writer, info, palette.data(), entries);
        if (recipe.transparency)
            png_set_tRNS(writer, info, paletteAlpha.data(), entries, nullptr);
    } else if (recipe.transparency) {
        png_set_tRNS(writer, info, nullptr, 0, &key);
    }
    if (!recipe.profile.isEmpty())
        png_set_iCCP(writer, info, "icc", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(recipe.profile.constData()),
                     png_uint_32(recipe.profile.size()));
    if (!recipe.exif.isEmpty())
        png_set_eXIf_1(writer, info, png_uint_32(recipe.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char *>(recipe.exif.constData())));
    if (recipe.perMetre)
        png_set_pHYs(writer, info, recipe.perMetre, recipe.perMetre, PNG_RESOLUTION_METER);
    png_text comment = {};
    comment.compression = PNG_TEXT_COMPRESSION_NONE;
    comment.key = const_cast<char *>("Comment");
    comment.text = const_cast<char *>("made by the test");
    if (recipe.text)
        png_set_text(writer, info, &comment, 1);
    // This writes the chunks that come before the pixels, so the profile, EXIF, resolution and
    // text must all be set by now.
    png_write_info(writer, info);
    if (recipe.bitDepth == 16)
        png_set_swap(writer); // the rows below hold 16-bit samples in the machine's order

    // One channel for grey and palette, two for grey with alpha, three for RGB, four for RGB with
    // alpha.
    const int channels = png_get_channels(writer, info);
    const bool alpha = recipe.colourType & PNG_COLOR_MASK_ALPHA;
    const std::size_t rowBytes = png_get_rowbytes(writer, info);
    // The rows start as zeros because samples below 8 bits are combined into them with OR. All of
    // them are kept until the end, since an interlaced picture is written in several passes over
    // the same rows.
    std::vector<std::vector<png_byte>> rows(std::size_t(recipe.height), std::vector<png_byte>(rowBytes));
    for (int y = 0; y < recipe.height; ++y) {
        std::vector<png_byte> &row = rows[std::size_t(y)];
        for (int x = 0; x < recipe.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const bool isAlpha = alpha && c == channels - 1;
                const unsigned top = (1u << recipe.bitDepth) - 1;
                // Opacity has a pattern of its own and is 0 at the first pixel, so transparent,
                // partly covered and nearly opaque pixels all occur.
                const unsigned opacity = (x * 37u + y * 11u) % 256u;
                const unsigned value = !isAlpha                ? sample(x, y, c, recipe)
                                       : recipe.bitDepth == 16 ? opacity << 8 | (x * 3u + y * 17u) % 256u
                                                               : opacity * top / 255u;
                if (recipe.bitDepth == 16) {
                    // Two bytes for each sample: at x = 2, channel 1 of an RGBA row is sample 9,
                    // in bytes 18 and 19. The low byte goes first, and the swap set above turns
                    // the pair into PNG's high byte first.
                    const auto at = std::size_t(x * channels + c) * 2;
                    row[at] = png_byte(value & 0xff);
                    row[at + 1] = png_byte(value >> 8);
                } else if (recipe.bitDepth == 8) {
                    row[std::size_t(x * channels + c)] = png_byte(value);
                } else {
                    // These depths have a single channel, so the offset needs no channel term. PNG
                    // puts the leftmost pixel in the highest bits: at 2 bits, x = 5 starts at bit
                    // 10, which is byte 1 with a shift of 8 - 2 - 2 = 4.
                    const int bit = x * recipe.bitDepth;
                    row[std::size_t(bit / 8)] |= png_byte(value << (8 - recipe.bitDepth - bit % 8));
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    png_write_image(writer, pointers.data());
    // Without the info: libpng would write the eXIf chunk a second time, after the pixels.
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return bytes;
}

/** Where the named chunk's data starts, or -1. */
qsizetype chunkData(const QByteArray &png, const char *type)
{
    // Finds the first place the four letters occur, not a chunk boundary, so they must not turn up
    // in earlier data. The data follows the letters directly, hence the 4.
    const qsizetype at = png.indexOf(type);
    return at < 0 ? -1 : at + 4;
}

QByteArray flipped(QByteArray png, qsizetype at)
{
    // An exclusive or with a value other than zero changes the byte whatever it was. The chunk's
    // CRC is left as it is and no longer fits.
    png[at] = char(png[at] ^ 0x55);
    return png;
}

/** The bytes of a PNG recipe, changed by what a row asks. */
using Maker = std::function<QByteArray()>;

// The change is captured by value because the maker runs later, in the test function, after the
// data function and its locals are gone. Each call starts from a fresh default recipe.
Maker plain(std::function<void(PngRecipe &)> change)
{
    return [change] {
        PngRecipe recipe;
        change(recipe);
        return pngBytes(recipe);
    };
}

} // namespace

// Lets a test table hold a Maker in a column; Qt Test needs the type known to the meta-object
// system.
Q_DECLARE_METATYPE(Maker)

class ConverterDirectJpegTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::startVips(); }

    void givesThePipelinesOutcome_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("pixelCap"); // IVIEW_MAX_PIXELS, empty for the default

        // The values are streamed in the order the columns were added above. Rows built with
        // addRow below do not go through this helper and have to give all four themselves.
        const auto row = [](const char *name, Maker make, bool taken, int quality = 85, QString cap = {}) {
            QTest::newRow(name) << make << taken << quality << cap;
        };
        // Every colour type and depth: palettes and keys become alpha, alpha goes onto white, grey stays
        // grey, 16 bits are cut to 8.
        row("RGB", plain([](PngRecipe &) {}), true);
        row("RGB, quality 95: chroma kept whole", plain([](PngRecipe &) {}), true, 95);
        row("RGB, quality 1", plain([](PngRecipe &) {}), true, 1);
        // The smallest picture there is; here the sample's gradient relies on its guard against a
        // width of one.
        row("RGB, one pixel", plain([](PngRecipe &s) { s.width = s.height = 1; }), true);
        row("RGB with alpha", plain([](PngRecipe &s) { s.colourType = PNG_COLOR_TYPE_RGBA; }), true);
        row("RGB with a colour key", plain([](PngRecipe &s) { s.transparency = true; }), true);
        row("RGB, 16 bits", plain([](PngRecipe &s) { s.bitDepth = 16; }), true);
        row("RGB with alpha, 16 bits", plain([](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_RGBA;
                s.bitDepth = 16;
            }),
            true);
        row("grey", plain([](PngRecipe &s) { s.colourType = PNG_COLOR_TYPE_GRAY; }), true);
        row("grey with alpha", plain([](PngRecipe &s) { s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA; }), true);
        row("grey with a key", plain([](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_GRAY;
                s.transparency = true;
            }),
            true);
        row("grey, 16 bits", plain([](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_GRAY;
                s.bitDepth = 16;
            }),
            true);
        row("grey with alpha, 16 bits", plain([](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
                s.bitDepth = 16;
            }),
            true);
        // The key is a full 16-bit value, 8487 here. A pixel that shares its high byte 33 but not
        // its low byte is another colour, so keys have to be matched before the samples are cut to
        // 8 bits.
        row("grey with a key, 16 bits", plain([](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_GRAY;
                s.bitDepth = 16;
                s.transparency = true;
            }),
            true);
        row("RGB with a colour key, 16 bits", plain([](PngRecipe &s) {
                s.bitDepth = 16;
                s.transparency = true;
            }),
            true);
        // The depth is captured by value, since the recipe is changed long after the loop variable
        // is gone.
        for (const int depth : {1, 2, 4}) {
            QTest::addRow("grey, %d bits", depth) << plain([depth](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_GRAY;
                s.bitDepth = depth;
            }) << true << 85 << QString();
        }
        for (const int depth : {1, 4, 8}) {
            QTest::addRow("palette, %d bits", depth) << plain([depth](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_PALETTE;
                s.bitDepth = depth;
            }) << true << 85 << QString();
        }
        row("palette with alpha", plain([](PngRecipe &s) {
                s.colourType = PNG_COLOR_TYPE_PALETTE;
                s.transparency = true;
            }),
            true);

        // Metadata: the profile, the EXIF block with its orientation (JPEG keeps it), the resolution.
        row("ICC profile", plain([](PngRecipe &s) { s.profile = test::builtInProfile("srgb"); }), true);
        row("EXIF, orientation 6 kept",
            plain([](PngRecipe &s) { s.exif = test::exifBlock(6, 0, 0, 0, "Test camera maker"); }), true);
        // 3780 pixels per metre are 96.01 dpi, and the 2835 of the next row are 72.01, the nearest
        // whole numbers pHYs can store.
        row("EXIF and 96 dpi", plain([](PngRecipe &s) {
                s.exif = test::exifBlock(1, 0, 0, 0, "Test camera maker");
                s.perMetre = 3780;
            }),
            true);
        row("72 dpi", plain([](PngRecipe &s) { s.perMetre = 2835; }), true);

        // Left to the pipeline: what the direct conversion does not carry over or stream.
        row("interlaced", plain([](PngRecipe &s) { s.interlaced = true; }), false);
        row("a text chunk", plain([](PngRecipe &s) { s.text = true; }), false);
        // The default picture has 61 * 37 = 2257 pixels, well over a cap of 1000.
        row("over the pixel cap", plain([](PngRecipe &) {}), false, 85, QStringLiteral("1000"));
        // One column more than 2048 x 1024, so 1024 pixels above that size.
        row("larger than a small picture", plain([](PngRecipe &s) {
                s.width = 2049;
                s.height = 1024;
            }),
            false);
        row("an EXIF block that is no TIFF structure",
            plain([](PngRecipe &s) { s.exif = "MM\0\x2a\0\0\x40\0"; }), false);
        row(
            "a chunk after the pixels",
            [] {
                QByteArray png = pngBytes({});
                // The length is given because the data contains zeros: 4 bytes of length, 4 of
                // type, 7 of data and 4 of CRC make 19.
                const QByteArray time("\0\0\0\x07tIME\x07\xea\x0c\x10\x0c\0\0\x8d\x6b\x2f\xde", 19);
                // The end chunk has no data and takes 12 bytes, so this position is right before
                // it and after the pixels.
                return png.insert(png.size() - 12, time);
            },
            false);

        // Damage: the pipeline tells what it is.
        row(
            "a flipped byte in the pixels",
            [] {
                const QByteArray png = pngBytes({});
                return flipped(png, chunkData(png, "IDAT") + 40);
            },
            false);
        row(
            "a flipped byte in the resolution chunk",
            [] {
                PngRecipe recipe;
                recipe.perMetre = 2835;
                const QByteArray png = pngBytes(recipe);
                // Byte 2 of the chunk belongs to the horizontal resolution: 2835 is 0x00000B13,
                // and 0x0B turns into 0x5E. The value still looks plausible, so it is the CRC that
                // gives the damage away.
                return flipped(png, chunkData(png, "pHYs") + 2);
            },
            false);
        row(
            "cut short",
            [] {
                const QByteArray png = pngBytes({});
                return png.left(png.size() * 2 / 3);
            },
            false);
        row(
            "bytes after the end", [] { return pngBytes({}) + QByteArray("trailing bytes"); }, false);
        row(
            "no end chunk", [] { return pngBytes({}).chopped(12); }, false);
    }

    void givesThePipelinesOutcome()
    {
        QFETCH(Maker, make);
        QFETCH(bool, taken);
        QFETCH(int, quality);
        QFETCH(QString, pixelCap);
        const QByteArray png = make();
        QVERIFY(!png.isEmpty());

        const std::uint64_t cap = pixelCap.isEmpty() ? DefaultPixelCap : pixelCap.toULongLong();
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(png.constData());
        // Asked directly, because comparing outcomes cannot tell which way a picture went: a
        // conversion that took nothing would still match the pipeline everywhere.
        QCOMPARE(jpegFromPng({{bytes, std::size_t(png.size())}, cap, quality}).has_value(), taken);

        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("source.png"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        // Closing flushes the file, so that the converter runs below find all of it.
        file.close();
        const QString destination = folder.filePath(QStringLiteral("picture.jpg"));
        const QStringList arguments{QStringLiteral("/jpgq=%1").arg(quality)};
        // The cap has to reach the converter as well as the direct call above, or the two would
        // judge the picture by different limits.
        const QStringList environment =
            pixelCap.isEmpty() ? QStringList() : QStringList{QStringLiteral("IVIEW_MAX_PIXELS=") + pixelCap};
        // Both runs get the same source, destination, arguments and environment; the flag alone
        // differs, so a difference in outcome comes from the route.
        const test::Outcome direct = test::outcomeOf(source, destination, true, arguments, environment);
        const test::Outcome pipeline = test::outcomeOf(source, destination, false, arguments, environment);
        test::compareOutcomes(direct, pipeline);
        if (taken)
            QCOMPARE(direct.status, 0);
        // Nothing but DEST is left behind, whichever way the picture went.
        QStringList expected{QStringLiteral("source.png")};
        // The lists are compared in order, so the destination goes ahead of the source. A refused
        // picture must leave the source alone in the folder.
        if (pipeline.written)
            expected.prepend(QStringLiteral("picture.jpg"));
        QCOMPARE(test::entriesOf(folder.path()), expected);
    }
};

QTEST_GUILESS_MAIN(ConverterDirectJpegTest)
#include "tst_converter_directjpeg.moc"
