// i_view32.exe on hostile and damaged files: status 0 only for a faithful decode, a refusal fast and on one
// line for everything else, and a bounded cost for what the header promises.
#include "convertertestkit.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

using namespace iview::test;
using batchconv::test::writeFile;
using vips::VImage;

namespace {

QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

/** A BMP with a BITMAPINFOHEADER: extra (palette or masks) and the stored pixels follow it. */
QByteArray bmp(int width, int height, int bits, int compression, const QByteArray &extra,
               const QByteArray &pixels, int colours = 0)
{
    const int offset = 14 + 40 + int(extra.size());
    return "BM" + littleEndian(quint32(offset + pixels.size()), 4) + littleEndian(0, 4) +
           littleEndian(quint32(offset), 4) + littleEndian(40, 4) + littleEndian(quint32(width), 4) +
           littleEndian(quint32(height), 4) + littleEndian(1, 2) + littleEndian(quint32(bits), 2) +
           littleEndian(quint32(compression), 4) + littleEndian(quint32(pixels.size()), 4) +
           littleEndian(2835, 4) + littleEndian(2835, 4) + littleEndian(quint32(colours), 4) +
           littleEndian(0, 4) + extra + pixels;
}

struct TiffEntry
{
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG
    quint32 value;
};

/** A little-endian TIFF of one directory (entries in tag order) whose pixel data follows it, at the offset
 * the entry dataTag (the strips' or tiles' offsets) gives; cut after its first `kept` bytes of data. */
QByteArray tinyTiff(const std::vector<TiffEntry> &entries, quint16 dataTag, const QByteArray &data, int kept)
{
    const quint32 dataAt = 8 + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray file = QByteArray("II*\0", 4) + littleEndian(8, 4) + littleEndian(quint32(entries.size()), 2);
    for (const TiffEntry &entry : entries)
        file += littleEndian(entry.tag, 2) + littleEndian(entry.type, 2) + littleEndian(1, 4) +
                littleEndian(entry.tag == dataTag ? dataAt : entry.value, entry.type == 3 ? 2 : 4) +
                QByteArray(entry.type == 3 ? 2 : 0, '\0');
    return file + littleEndian(0, 4) + data.left(kept);
}

/** A 16 x 16 grey TIFF in one tile of `bits` bits a sample, its tile cut to 100 bytes. */
QByteArray tileCutShort(int bits)
{
    const quint32 tileBytes = 16 * 16 * quint32(bits) / 8;
    return tinyTiff({{256, 3, 16},
                     {257, 3, 16},
                     {258, 3, quint32(bits)},
                     {259, 3, 1},
                     {262, 3, 1},
                     {277, 3, 1},
                     {322, 3, 16},
                     {323, 3, 16},
                     {324, 4, 0},
                     {325, 4, tileBytes}},
                    324, QByteArray(int(tileBytes), '\x40'), 100);
}

const QByteArray BlackAndWhite = QByteArray("\0\0\0\0\xFF\xFF\xFF\0", 8);

/** A JPEG of noise, so that its entropy data is long. */
QByteArray noiseJpeg()
{
    const VImage noise = VImage::gaussnoise(256, 256, VImage::option()->set("sigma", 40.0))
                             .cast(VIPS_FORMAT_UCHAR)
                             .bandjoin_const({0, 0});
    return bytesOf(noise.jpegsave_buffer());
}

/** A run whose address space is capped at 250 MiB. The cap is for pictures, so the thread pool and
 * malloc's per-thread arenas, whose reservations grow with the machine's cores (15 cores reserve more than
 * the cap before a pixel is read), are pinned to two. */
RunOptions underAddressCap()
{
    return RunOptions().with("VIPS_CONCURRENCY=2").with("MALLOC_ARENA_MAX=2").before([] {
#if !defined(__SANITIZE_ADDRESS__) // which reserves more address space than the cap allows
        const rlimit limit{250 << 20, 250 << 20};
        setrlimit(RLIMIT_AS, &limit);
#endif
    });
}

} // namespace

class ConverterHostileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusesDamagedInput_data();
    void refusesDamagedInput();
    void convertsHarmlessOddities_data();
    void convertsHarmlessOddities();
    void refusesOverlongSideBeforeReading();
    void turnsLargePictureThroughScratchFile();
    void reportsOutOfMemoryAsInternalError();

private:
    QString path(const QString &name) const { return m_folder->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_folder;
    QByteArray m_jpeg;
};

void ConverterHostileTest::initTestCase()
{
    startVips();
    QVERIFY2(QFile::exists(converterPath()), qPrintable(converterPath()));
    m_jpeg = noiseJpeg();
}

void ConverterHostileTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void ConverterHostileTest::refusesDamagedInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    // 256 megapixels promised in a few bytes: refused by the file's size, before a pixel is decoded.
    QTest::newRow("truncated text bitmap")
        << "t.pbm" << QByteArray("P1\n16000 16000\n0 1 0 1") << "truncated";
    // A long name stays whole in front of the reason.
    QTest::newRow("truncated text bitmap, a long name")
        << QString("a long name ").repeated(20) + "t.pbm" << QByteArray("P1\n16000 16000\n0 1 0 1")
        << "truncated";
    QTest::newRow("truncated text greymap")
        << "t.pgm" << QByteArray("P2\n16000 16000\n255\n0 1 0 1") << "truncated";
    QTest::newRow("truncated text pixmap")
        << "t.ppm" << QByteArray("P3\n16000 16000\n255\n0 1 0 1") << "truncated";
    QTest::newRow("truncated binary pixmap")
        << "t.ppm" << QByteArray("P6\n64 64\n255\n") + QByteArray(100, '\0') << "truncated";
    QTest::newRow("negative size") << "n.ppm" << QByteArray("P6 -5 -5\n255\n") + QByteArray(100, '\0')
                                   << "malformed";
    QTest::newRow("size past every integer")
        << "w.ppm" << QByteArray("P6 99999999999999999999 1\n255\n") + QByteArray(100, '\0') << "malformed";
    QTest::newRow("zero largest value")
        << "z.pgm" << QByteArray("P5 2 2\n0\n") + QByteArray(4, '\0') << "malformed";

    QByteArray cut = m_jpeg;
    cut.replace(cut.size() / 2, 16, QByteArray("\xFF\xD9") + QByteArray(14, '\0'));
    QTest::newRow("jpeg with an end marker in its data") << "cut.jpg" << cut << "premature end of data";

    QTest::newRow("bmp palette index out of range")
        << "p.bmp"
        << QByteArray::fromBase64(
               "Qk1GAAAAAAAAAD4AAAAoAAAABAAAAAIAAAABAAgAAAAAAAgAAAATCwAAEwsAAAIAAAAAAAAAAAAAAP"
               "///wD//////////w==")
        << "damaged";
    QTest::newRow("bmp 4-bit index out of range")
        << "i.bmp" << bmp(2, 1, 4, 0, BlackAndWhite, QByteArray("\xF0\0\0\0", 4), 2) << "damaged";
    QTest::newRow("bmp run-length delta leaving the picture")
        << "d.bmp" << bmp(4, 2, 8, 1, BlackAndWhite, QByteArray("\x02\x01\x00\x02\x50\x50\x00\x01", 8), 2)
        << "damaged";
    QTest::newRow("bmp 4-bit run longer than a row")
        << "r.bmp" << bmp(4, 2, 4, 2, BlackAndWhite, QByteArray("\x10\x11\x00\x00\x04\x11\x00\x01", 8), 2)
        << "damaged";
    QTest::newRow("bmp with zero bitfield masks")
        << "m.bmp" << bmp(2, 2, 16, 3, QByteArray(12, '\0'), QByteArray(8, '\xFF')) << "damaged";

    // 64 x 16384 pixels in lines of 65534 bytes and four planes: 4 GB promised by a header of 128 bytes.
    QByteArray pcx(128, '\0');
    pcx[0] = '\x0A', pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 4;
    pcx.replace(8, 4, littleEndian(63, 2) + littleEndian(16383, 2));
    pcx.replace(66, 2, littleEndian(65534, 2));
    QTest::newRow("pcx whose lines are longer than the file")
        << "l.pcx" << pcx + QByteArray("\xFF\x00", 2).repeated(8) << "cut short";

    // 12 bits go through ImageMagick, which wraps libtiff's words in its own.
    QTest::newRow("tiff 12-bit tile cut short") << "t12.tif" << tileCutShort(12) << "tile 0";
    QTest::newRow("tiff 8-bit tile cut short") << "t8.tif" << tileCutShort(8) << "tile 0";

    QTest::newRow("ico whose picture lies past the end")
        << "e.ico"
        << QByteArray("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14) + littleEndian(1000, 4) +
               littleEndian(22, 4) + QByteArray(40, '\0')
        << "ICO";
}

void ConverterHostileTest::refusesDamagedInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    writeFile(path(name), content);
    QElapsedTimer clock;
    clock.start();
    // What a header promises costs nothing before the file has shown it holds that much.
    const ConverterRun run = runConverter({path(name), "/convert=" + path("out.png")}, underAddressCap());
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.errors));
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errors.contains(path(name)) && run.errors.contains(reason), qPrintable(run.errors));
    // One line with a reason after the file name, and no library chatter around it.
    QCOMPARE(run.errors.count('\n'), 1);
    QVERIFY2(!run.errors.trimmed().endsWith(':') && !run.errors.contains(":;"), qPrintable(run.errors));
    // No names from the libraries' code: identifiers, their places in the sources, ImageMagick's wrapping.
    static const QRegularExpression internal(
        "[A-Z]{2,}_[A-Z_]{2,}|@ (error|warning)/|`|libMagick|\\.(c|cc|cpp|h):[0-9]|4294967295");
    QVERIFY2(!internal.match(run.errors).hasMatch(), qPrintable(run.errors));
    // The reason is what is capped, never the name in front of it.
    const QString said = run.errors.trimmed().mid(run.errors.indexOf(path(name)) + path(name).size() + 2);
    QVERIFY2(said.size() <= 200, qPrintable(said));
    QVERIFY(!QFile::exists(path("out.png")));
}

void ConverterHostileTest::convertsHarmlessOddities_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("width");

    // Padding between segments, which many cameras write: libjpeg warns, and no pixel is lost.
    QByteArray padded = m_jpeg;
    padded.insert(padded.indexOf("\xFF\xDB"), QByteArray(3, '\0'));
    QTest::newRow("jpeg with bytes before a marker") << "padded.jpg" << padded << 256;
    QTest::newRow("text bitmap, digits run together") << "a.pbm" << QByteArray("P1\n4 2\n01011010\n") << 4;
    QTest::newRow("text greymap with a comment")
        << "a.pgm" << QByteArray("P2\n# made by hand\n2 1\n255\n0 255\n") << 2;
    QTest::newRow("text pixmap") << "a.ppm" << QByteArray("P3 1 1 255 1 2 3") << 1;
    // A private tag of a type no version of TIFF defines: libtiff has no reader for it and passes it over.
    QTest::newRow("tiff with a tag of an unknown type")
        << "odd.tif"
        << tinyTiff({{256, 3, 4},
                     {257, 3, 2},
                     {258, 3, 8},
                     {259, 3, 1},
                     {262, 3, 1},
                     {273, 4, 0},
                     {277, 3, 1},
                     {278, 3, 2},
                     {279, 4, 8},
                     {65000, 99, 0}},
                    273, QByteArray("\x00\x20\x40\x60\x80\xA0\xC0\xE0", 8), 8)
        << 4;
    QTest::newRow("bmp with a palette")
        << "a.bmp" << bmp(2, 1, 8, 0, BlackAndWhite, QByteArray("\x01\x00\0\0", 4), 2) << 2;
    QTest::newRow("bmp with runs") << "b.bmp"
                                   << bmp(4, 2, 8, 1, BlackAndWhite,
                                          QByteArray("\x04\x01\x00\x00\x04\x00\x00\x01", 8), 2)
                                   << 4;
}

void ConverterHostileTest::convertsHarmlessOddities()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, width);

    writeFile(path(name), content);
    const ConverterRun run = runConverter({path(name), "/convert=" + path("out.png")});
    QVERIFY2(run.exitCode == 0 && run.errors.isEmpty(), qPrintable(run.errors));
    QCOMPARE(decode(path("out.png")).width(), width);
}

void ConverterHostileTest::refusesOverlongSideBeforeReading()
{
    // 800000000 x 1 at 24 bits: under a raised cap, but wider than any picture libvips takes. The file is
    // sparse, so it costs no disk.
    const QByteArray header = bmp(800000000, 1, 24, 0, {}, {});
    writeFile(path("wide.bmp"), header);
    QVERIFY(truncate(QFile::encodeName(path("wide.bmp")).constData(), header.size() + 2400000000LL) == 0);
    const ConverterRun run = runConverter({path("wide.bmp"), "/convert=" + path("out.png")},
                                          RunOptions().with("IVIEW_MAX_PIXELS=1000000000"));
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.errors.contains("800000000 x 1"), qPrintable(run.errors));
}

void ConverterHostileTest::turnsLargePictureThroughScratchFile()
{
    // Larger decoded than the converter holds in memory: it is turned through a scratch file beside DEST,
    // which leaves nothing behind.
    const int width = 8300, height = 8200;
    const VImage xy = VImage::xyz(width, height);
    VImage picture = (xy / 64).cast(VIPS_FORMAT_UCHAR).bandjoin_const({7, 255});
    picture = picture.copy(VImage::option()
                               ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                               ->set("xres", 5.0)
                               ->set("yres", 5.0));
    picture.set("orientation", 6);
    savePicture(picture, path("big.tif"),
                VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));

    const ConverterRun run = runConverter({path("big.tif"), "/convert=" + path("out.tif")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({"big.tif", "out.tif"}));
    const VImage written = VImage::new_from_file(QFile::encodeName(path("out.tif")).constData());
    QCOMPARE(written.width(), height);
    QCOMPARE(written.height(), width);
    QCOMPARE(written.bands(), 4);
    QCOMPARE(vips_image_get_orientation(written.get_image()), 1);
    QCOMPARE(written.xres(), 5.0);
    // Turned a quarter clockwise: the top left corner shows the bottom left of the original.
    const std::vector<double> corner = written.getpoint(0, 0);
    QCOMPARE(corner[0], 0.0);
    QCOMPARE(corner[1], double((height - 1) / 64));
    const std::vector<double> far = written.getpoint(height - 1, width - 1);
    QCOMPARE(far[0], double((width - 1) / 64));
    QCOMPARE(far[1], 0.0);
}

void ConverterHostileTest::reportsOutOfMemoryAsInternalError()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit allows");
#endif
    // Turning 9000 x 9000 needs the whole picture in memory, more than the limit leaves.
    VImage turned = VImage::black(9000, 9000, VImage::option()->set("bands", 3))
                        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    turned.set("orientation", 6);
    savePicture(turned, path("turned.jpg"));
    const ConverterRun run =
        runConverter({path("turned.jpg"), "/convert=" + path("out.png")}, underAddressCap());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("out of memory") && run.errors.count('\n') == 1, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList{"turned.jpg"});
}

QTEST_GUILESS_MAIN(ConverterHostileTest)
#include "tst_converter_hostile.moc"
