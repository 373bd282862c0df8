// Huffman tables fitted to a finished JPEG: the pixels stay exactly what the encoder made, the bytes are what
// an encoder fitting its own tables writes, a stream it does not rewrite is left alone, and every JPEG the
// converter writes has them.
#include "convertertestkit.h"
#include "jpegtables/fittedjpeg.h"
#include "jpegtables/huffmancode.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <numeric>

using namespace iview;
using vips::VImage;

namespace {

std::vector<std::uint8_t> jpegBytes(const VImage &picture, vips::VOption *options)
{
    const QByteArray bytes = test::bytesOf(picture.jpegsave_buffer(options));
    return {bytes.begin(), bytes.end()};
}

VImage decoded(const std::vector<std::uint8_t> &jpeg)
{
    return VImage::new_from_buffer(jpeg.data(), jpeg.size(), "").copy_memory();
}

/** The bytes of a Qt array as the fitting takes them. */
std::span<const std::uint8_t> streamOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

using Maker = VImage (*)();

} // namespace

Q_DECLARE_METATYPE(Maker)

class ConverterJpegTablesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { test::startVips(); }

    void rewritesTheScanLosslessly_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("subsampling"); // VipsForeignSubsample
        QTest::newRow("colour 4:2:0, sides not a whole unit")
            << Maker([] { return test::photo(161, 117); }) << 85 << int(VIPS_FOREIGN_SUBSAMPLE_ON);
        QTest::newRow("colour 4:4:4")
            << Maker([] { return test::photo(64, 9); }) << 92 << int(VIPS_FOREIGN_SUBSAMPLE_OFF);
        QTest::newRow("one pixel") << Maker([] { return test::photo(1, 1); }) << 85
                                   << int(VIPS_FOREIGN_SUBSAMPLE_ON);
        QTest::newRow("grey, one component") << Maker([] { return test::photo(37, 23).extract_band(1); })
                                             << 75 << int(VIPS_FOREIGN_SUBSAMPLE_AUTO);
        QTest::newRow("quality 100: long runs of large coefficients")
            << Maker([] { return test::photo(96, 64); }) << 100 << int(VIPS_FOREIGN_SUBSAMPLE_OFF);
        QTest::newRow("quality 1: almost nothing but end-of-block")
            << Maker([] { return test::photo(96, 64); }) << 1 << int(VIPS_FOREIGN_SUBSAMPLE_ON);
        QTest::newRow("CMYK, four components") << Maker([] {
            const VImage rgb = test::photo(40, 30);
            return rgb.bandjoin(rgb[0]).copy(
                VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
        }) << 85 << int(VIPS_FOREIGN_SUBSAMPLE_OFF);
        QTest::newRow("flat colour: one symbol a table") << Maker([] {
            return (VImage::black(48, 48, VImage::option()->set("bands", 3)) + 200)
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        }) << 85 << int(VIPS_FOREIGN_SUBSAMPLE_ON);
    }

    void rewritesTheScanLosslessly()
    {
        QFETCH(Maker, make);
        QFETCH(int, quality);
        QFETCH(int, subsampling);
        const VImage picture = make();
        const auto options = [&] {
            return VImage::option()
                ->set("Q", quality)
                ->set("subsample_mode", subsampling)
                ->set("strip", true);
        };
        const auto standard = jpegBytes(picture, options()->set("optimize_coding", false));
        const auto fitted = withFittedHuffmanTables(standard);
        QVERIFY(fitted);
        // The encoder's own fitting pass gives the same bytes: the same tables, the same scan.
        QCOMPARE(*fitted, jpegBytes(picture, options()->set("optimize_coding", true)));
        QVERIFY(fitted->size() <= standard.size());
        // Both streams walk whole, at the picture's size.
        for (const auto &stream : {standard, *fitted}) {
            const auto whole = wholeSequentialJpeg(stream);
            QVERIFY(whole);
            QCOMPARE(whole->width, picture.width());
            QCOMPARE(whole->height, picture.height());
        }
        const VImage before = decoded(standard), after = decoded(*fitted);
        QCOMPARE(after.bands(), before.bands());
        QCOMPARE((after - before).abs().max(), 0.0);
    }

    void keepsMetadataSegments()
    {
        VImage picture = test::photo(32, 32).copy();
        picture.set("exif-ifd0-Artist", "someone");
        VipsBlob *profile = VImage::profile_load("srgb");
        std::size_t profileLength = 0;
        const void *profileData = vips_blob_get(profile, &profileLength);
        vips_image_set_blob_copy(picture.get_image(), "icc-profile-data", profileData, profileLength);
        vips_area_unref(VIPS_AREA(profile));
        const auto standard = jpegBytes(
            picture, VImage::option()->set("Q", 85)->set("optimize_coding", false)->set("strip", false));
        const auto fitted = withFittedHuffmanTables(standard);
        QVERIFY(fitted);
        const VImage back = VImage::new_from_buffer(fitted->data(), fitted->size(), "");
        QVERIFY(back.get_typeof("icc-profile-data") != 0);
        QCOMPARE(QByteArray(back.get_string("exif-ifd0-Artist")).left(8), QByteArray("someone "));
    }

    void leavesOtherStreamsAlone_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        const VImage picture = test::photo(64, 48);
        const auto bytes = [](const std::vector<std::uint8_t> &v) {
            return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
        };
        const auto standard = jpegBytes(picture, VImage::option()->set("Q", 85));
        QTest::newRow("progressive") << bytes(jpegBytes(picture, VImage::option()->set("interlace", true)));
        QTest::newRow("restart markers")
            << bytes(jpegBytes(picture, VImage::option()->set("restart_interval", 2)));
        // The scan cut short, then closed as if whole: reading on would invent the missing blocks.
        QByteArray cut = bytes(standard).left(qsizetype(standard.size() * 2 / 3));
        cut.append("\xff\xd9", 2);
        QTest::newRow("scan cut short") << cut;
        QByteArray trailing = bytes(standard);
        trailing.append("after the end");
        QTest::newRow("bytes after the end") << trailing;
        QTest::newRow("no scan") << bytes(standard).left(20).append("\xff\xd9", 2);
        QByteArray noQuantization = bytes(standard);
        const qsizetype dqt = noQuantization.indexOf("\xff\xdb");
        noQuantization.remove(
            dqt, 4 + (quint8(noQuantization[dqt + 2]) << 8 | quint8(noQuantization[dqt + 3])) - 2);
        QTest::newRow("no quantization tables") << noQuantization;
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("empty") << QByteArray();
    }

    void leavesOtherStreamsAlone()
    {
        QFETCH(QByteArray, jpeg);
        QVERIFY(!withFittedHuffmanTables(streamOf(jpeg)));
        // Nor does it walk whole: a read-back decodes it in full, and finds what is wrong with it.
        QVERIFY(!wholeSequentialJpeg(streamOf(jpeg)));
    }

    void walksWholeOnlyWhatDecodesWhole_data()
    {
        QTest::addColumn<QByteArray>("jpeg");
        const VImage picture = test::photo(160, 120);
        const auto standard = jpegBytes(picture, VImage::option()->set("Q", 85)->set("strip", true));
        const QByteArray whole(reinterpret_cast<const char *>(standard.data()), qsizetype(standard.size()));
        // Damage of the length kept, as a disk leaves it: Huffman codes often fall into step again after
        // it, so neither a decoder nor the walk sees all of it; the walk must see at least what one sees.
        for (const int at : {40, 50, 70, 90})
            for (const char fill : {'\0', '\x55'}) {
                QByteArray damaged = whole;
                const qsizetype from = damaged.size() * at / 100;
                damaged.replace(from, 48, QByteArray(48, fill));
                QTest::addRow("%d %% in, 48 bytes of 0x%02x", at, quint8(fill)) << damaged;
            }
    }

    void walksWholeOnlyWhatDecodesWhole()
    {
        QFETCH(QByteArray, jpeg);
        if (!wholeSequentialJpeg(streamOf(jpeg)))
            return;
        bool decodes = true;
        try {
            VImage::new_from_buffer(jpeg.constData(), std::size_t(jpeg.size()), "",
                                    VImage::option()->set("fail_on", VIPS_FAIL_ON_WARNING))
                .avg();
        } catch (const vips::VError &) {
            vips_error_clear();
            decodes = false;
        }
        QVERIFY2(decodes, "the walk takes a stream a strict decode refuses");
    }

    void theConverterWritesFittedTables_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("colour PNG") << QStringLiteral("photo.png");
        QTest::newRow("grey PNG") << QStringLiteral("grey.png");
    }

    void theConverterWritesFittedTables()
    {
        QFETCH(QString, source);
        QTemporaryDir folder;
        const QString input = folder.filePath(source);
        const VImage picture = test::photo(120, 90);
        test::savePicture(source.startsWith(u'g') ? picture.extract_band(1) : picture, input);
        const QString output = folder.filePath(QStringLiteral("out.jpg"));
        const test::ConverterRun run =
            test::runConverter({input, QStringLiteral("/jpgq=80"), QStringLiteral("/convert=") + output});
        QCOMPARE(run.exitCode, 0);
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        const auto stream = streamOf(written);
        // Fitting a stream whose tables are fitted already gives it back unchanged; standard tables would
        // not.
        const auto refitted = withFittedHuffmanTables(stream);
        QVERIFY(refitted);
        QVERIFY(std::equal(refitted->begin(), refitted->end(), stream.begin(), stream.end()));
    }

    void fittedTablesStayWithinSixteenBits()
    {
        // Fibonacci counts build the deepest tree there is: 40 symbols want codes up to 40 bits long.
        SymbolCounts counts{};
        std::uint64_t a = 1, b = 1;
        for (int symbol = 0; symbol < 40; ++symbol) {
            counts[std::size_t(symbol)] = a;
            b = std::exchange(a, a + b);
        }
        const StoredHuffmanTable stored = fittedHuffmanTable(counts);
        QCOMPARE(stored.symbols.size(), std::size_t(40));
        // Folding the long codes back must leave a prefix code: lengths that fit the code space.
        const auto code = HuffmanCode::from(stored);
        QVERIFY(code);
        // Every symbol that occurs can be written and read back; none gets the all-ones code.
        for (int symbol = 0; symbol < 40; ++symbol) {
            const auto s = std::uint8_t(symbol);
            QVERIFY(code->has(s));
            QVERIFY(code->code(s) != (1u << code->length(s)) - 1);
            const std::uint32_t next16 = std::uint32_t(code->code(s)) << (16 - code->length(s));
            QCOMPARE(code->match(next16).symbol(), s);
            QCOMPARE(code->match(next16).length(), code->length(s));
            QCOMPARE(code->match(next16).withExtra(), code->length(s) + (symbol & 15));
        }
        QVERIFY(!code->has(40));
    }
};

QTEST_GUILESS_MAIN(ConverterJpegTablesTest)
#include "tst_converter_jpegtables.moc"
