// The converter's logic that needs no process: command line, format table, content sniffing, pixel cap, ini.
#include "checks/bmplayout.h"
#include "checks/harmlesswarnings.h"
#include "checks/magickmessage.h"
#include "checks/pixelcap.h"
#include "checks/pnmheader.h"
#include "checks/reason.h"
#include "checks/sniff.h"
#include "checks/tifflayout.h"
#include "formats.h"
#include "request/arguments.h"
#include "request/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace iview;

// QTest keeps each table cell as a value of its column's metatype, so both types must be
// registered before addColumn and QFETCH use them. The macro specialises a template in the global
// namespace and has to stay outside the namespaces.
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(iview::SourceKind)

namespace {

std::vector<std::string> args(std::initializer_list<const char *> list)
{
    // The braces pick the iterator-range constructor here: an iterator over const char * is no
    // string, so the pair cannot be taken for two elements. An empty list gives an empty vector,
    // which the "nothing" row relies on.
    return {list.begin(), list.end()};
}

// Taking ints lets tables write bytes above 0x7F, such as 0xFF, without a narrowing error in the
// braces. Zero bytes are kept, because each value is appended on its own and no text length is
// measured.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray result;
    for (int b : list)
        result.append(static_cast<char>(b));
    return result;
}

/** A header of the given size, zero-filled, with the given bytes at the start. */
QByteArray header(const QByteArray &start, int size = 128)
{
    QByteArray result = start;
    // The larger of the two sizes is used, so a start longer than the requested size is never cut.
    // A start given as a plain literal ends at its first NUL, so rows with zeros inside pass a
    // QByteArray with an explicit length.
    result.resize(std::max<qsizetype>(size, start.size()), '\0');
    return result;
}

} // namespace

// Slots come in pairs: QTest calls the one ending in _data to fill a table, then runs its partner
// once for each row. The pairing goes by name alone, and QFETCH finds a column by the variable's
// name and type, so renaming a slot or a column has to be done on both sides.
class ConverterCoreTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesCommandLines_data();
    void parsesCommandLines();
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void choosesTargetByExtension_data();
    void choosesTargetByExtension();
    void sniffsContent_data();
    void sniffsContent();
    void readsDeclaredSizes_data();
    void readsDeclaredSizes();
    void findsPlainBmpPixels_data();
    void findsPlainBmpPixels();
    void refusesTiffPagesFromTheirDirectories_data();
    void refusesTiffPagesFromTheirDirectories();
    void readsPixelCap_data();
    void readsPixelCap();
    void comparesAgainstPixelCap_data();
    void comparesAgainstPixelCap();
    void readsPnmHeaders_data();
    void readsPnmHeaders();
    void tellsHarmlessWarnings_data();
    void tellsHarmlessWarnings();
    void saysWhatMagickRefused_data();
    void saysWhatMagickRefused();
    void givesReasonsAUserCanRead_data();
    void givesReasonsAUserCanRead();
};

void ConverterCoreTest::parsesCommandLines_data()
{
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<int>("quality"); // 0: none given

    QTest::newRow("separate") << args({"a.png", "/convert=b.jpg"}) << "a.png"
                              << "b.jpg" << 0;
    QTest::newRow("quality first") << args({"a.png", "/jpgq=70", "/convert=b.jpg"}) << "a.png"
                                   << "b.jpg" << 70;
    QTest::newRow("quality last") << args({"a.png", "/convert=b.jpg", "/jpgq=7"}) << "a.png"
                                  << "b.jpg" << 7;
    // Options may share one argument. Quality 85 is read first, then everything after "/convert="
    // up to the end of the argument is the destination, blank included.
    QTest::newRow("tail as one") << args({"a.png", "/jpgq=85 /convert=/tmp/x y.jpg"}) << "a.png"
                                 << "/tmp/x y.jpg" << 85;
    // A destination is a name, whatever it holds: a caller's quality comes before it.
    QTest::newRow("destination holding a quality")
        << args({"a.png", "/convert=/tmp/x y.jpg /jpgq=100"}) << "a.png"
        << "/tmp/x y.jpg /jpgq=100" << 0;
    // Only the first "/convert=" in the argument counts. The later "/jpgq=50" and "/convert=c"
    // belong to the file name, so they are refused neither as a second quality nor as a second
    // destination.
    QTest::newRow("destination holding a destination")
        << args({"a.png", "/jpgq=50 /convert=/tmp/old /jpgq=50 scans/b.jpg /convert=c"}) << "a.png"
        << "/tmp/old /jpgq=50 scans/b.jpg /convert=c" << 50;
    // With a single argument the source has to be split off at the option that follows it. The
    // rows further down where "/convert=" comes as its own argument expect the opposite: the
    // source stays whole even if it holds option text.
    QTest::newRow("everything as one") << args({"my pic.png /convert=out put.jpg"}) << "my pic.png"
                                       << "out put.jpg" << 0;
    QTest::newRow("blank before a slash is no option") << args({"a.png", "/convert=/tmp/a /b.jpg"}) << "a.png"
                                                       << "/tmp/a /b.jpg" << 0;
    QTest::newRow("options in capitals") << args({"a.png", "/CONVERT=b.jpg", "/JpgQ=1"}) << "a.png"
                                         << "b.jpg" << 1;
    QTest::newRow("leading dash and quotes")
        << args({"-a \"q\".png", "/convert=-b 'q'.jpg"}) << "-a \"q\".png"
        << "-b 'q'.jpg" << 0;
    // The source by its place: a picture may be called like an option.
    QTest::newRow("source named --help") << args({"--help", "/convert=--help.jpg"}) << "--help"
                                         << "--help.jpg" << 0;
    QTest::newRow("source named like an option")
        << args({"/convert=x.png", "/jpgq=5", "/convert=y.jpg"}) << "/convert=x.png"
        << "y.jpg" << 5;
    // The number is read as decimal whatever its zeros. A parse that guesses the base from the
    // prefix would take 085 for octal and stop at the 8.
    QTest::newRow("leading zeros") << args({"a.png", "/jpgq=085", "/convert=b.jpg"}) << "a.png"
                                   << "b.jpg" << 85;
    QTest::newRow("option inside the source")
        << args({"/tmp/x /jpgq=5/p.ppm", "/convert=b.jpg"}) << "/tmp/x /jpgq=5/p.ppm"
        << "b.jpg" << 0;
    QTest::newRow("option inside a separate destination")
        << args({"a.png", "/jpgq=9", "/convert=/tmp/x /jpgq=5/b.jpg"}) << "a.png"
        << "/tmp/x /jpgq=5/b.jpg" << 9;
    // Both names hold option text and neither may leak into the result: the destination stays
    // "/tmp/c /jpgq=5.jpg" and the quality is the 1 of the last argument, not the 5 in the name.
    QTest::newRow("option inside both, separate")
        << args({"/tmp/a /convert=b.png", "/convert=/tmp/c /jpgq=5.jpg", "/jpgq=1"})
        << "/tmp/a /convert=b.png"
        << "/tmp/c /jpgq=5.jpg" << 1;
}

void ConverterCoreTest::parsesCommandLines()
{
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(int, quality);

    const ParsedArguments parsed = parseArguments(arguments);
    // The parser's own message is shown when a row fails. The macro also leaves the function at
    // once, so the request is compared only after a successful parse.
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    QVERIFY(!parsed.help);
    QCOMPARE(QString::fromStdString(parsed.request.source), source);
    QCOMPARE(QString::fromStdString(parsed.request.destination), destination);
    // An absent quality is folded to 0 to fit the int column. That stays unambiguous because 0 is
    // itself refused as a quality, as the next table checks.
    QCOMPARE(parsed.request.quality.value_or(0), quality);
}

void ConverterCoreTest::refusesBadCommandLines_data()
{
    QTest::addColumn<std::vector<std::string>>("arguments");

    QTest::newRow("nothing") << args({});
    QTest::newRow("no destination") << args({"a.png"});
    QTest::newRow("empty destination") << args({"a.png", "/convert="});
    // A repeated option is an error rather than a case of the last one winning. The "quality
    // twice" row holds the same rule for /jpgq.
    QTest::newRow("two destinations") << args({"a.png", "/convert=b.jpg", "/convert=c.jpg"});
    QTest::newRow("quality missing") << args({"a.png", "/jpgq=", "/convert=b.jpg"});
    QTest::newRow("quality not a number") << args({"a.png", "/jpgq=high", "/convert=b.jpg"});
    // The next two rows stand just outside the range on either side: 0 and 101 are refused, while
    // the table of good command lines accepts 1.
    QTest::newRow("quality 0") << args({"a.png", "/jpgq=0", "/convert=b.jpg"});
    QTest::newRow("quality 101") << args({"a.png", "/jpgq=101", "/convert=b.jpg"});
    QTest::newRow("quality negative") << args({"a.png", "/jpgq=-5", "/convert=b.jpg"});
    QTest::newRow("quality twice") << args({"a.png", "/jpgq=5", "/jpgq=6", "/convert=b.jpg"});
    QTest::newRow("stray argument") << args({"a.png", "b.jpg", "/convert=c.jpg"});
    // The first argument is the source by its place, whatever it looks like. So "/convert=b.jpg"
    // is taken as a picture's name, "a.png" is left as a stray argument, and no destination
    // remains.
    QTest::newRow("option before the source") << args({"/convert=b.jpg", "a.png"});
    QTest::newRow("empty source") << args({"", "/convert=b.jpg"});
}

void ConverterCoreTest::refusesBadCommandLines()
{
    QFETCH(std::vector<std::string>, arguments);
    const ParsedArguments parsed = parseArguments(arguments);
    // A non-empty error is the mark of a refusal. Its wording is not compared, so messages may
    // change without touching this table.
    QVERIFY(!parsed.error.empty());
    QVERIFY(!parsed.help);
}

void ConverterCoreTest::choosesTargetByExtension_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("format"); // canonical extension, or the text the refusal must contain

    // These names are already canonical, so each must come back unchanged. The aliases after the
    // loop map to one of them: jpeg to jpg, tiff to tif, and capitals to lower case.
    for (const char *name :
         {"jpg", "png", "tif", "gif", "jp2", "ppm", "pgm", "pbm", "raw", "bmp", "ico", "pcx", "tga"})
        QTest::newRow(name) << QString("out.") + name << name;
    QTest::newRow("jpeg") << "out.jpeg"
                          << "jpg";
    QTest::newRow("tiff") << "out.tiff"
                          << "tif";
    QTest::newRow("capitals") << "OUT.JPG"
                              << "jpg";
    QTest::newRow("folder with dots") << "my.pics/a.b.Png"
                                      << "png";
    QTest::newRow("hidden name") << ".gif"
                                 << "gif";

    // These extensions are recognised but cannot be written. Their refusal names the format in
    // capitals, for example "LWF pictures is not supported", and so differs from the one for an
    // unknown extension.
    for (const char *name : {"lwf", "ldf", "ecw", "emf", "fsh", "jpm"})
        QTest::newRow(name) << QString("out.") + name
                            << QString(name).toUpper() + " pictures is not supported";
    QTest::newRow("unknown") << "out.xyz"
                             << "'.xyz' is not a format";
    QTest::newRow("no extension") << "out"
                                  << "no extension";
    // The dot is looked for in the last part of the path only. Otherwise "my.pics/out" would yield
    // the extension "pics/out".
    QTest::newRow("dot in the folder only") << "my.pics/out"
                                            << "no extension";
    QTest::newRow("trailing dot") << "out."
                                  << "no extension";
}

void ConverterCoreTest::choosesTargetByExtension()
{
    QFETCH(QString, destination);
    QFETCH(QString, format);

    const TargetChoice choice = targetFor(destination.toStdString());
    // A found format is compared exactly, with the extension's length passed along so that it
    // needs no closing NUL. A refusal is only searched for the expected fragment, since the
    // message may hold more words around it.
    if (choice.format)
        QCOMPARE(QString::fromUtf8(choice.format->extension.data(), choice.format->extension.size()), format);
    else
        QVERIFY2(QString::fromStdString(choice.error).contains(format), choice.error.c_str());
}

void ConverterCoreTest::sniffsContent_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<SourceKind>("kind");

    // The letters BM alone do not make a bitmap; the info header's size at offset 14 must be
    // plausible too, here 40. In the "text starting BM" row, the bytes there are 'b' and a
    // newline, which read as 2658, so that text stays Unknown.
    QByteArray bmp = header("BM");
    bmp[14] = 40;
    QByteArray ico = header(bytes({0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}));
    // The window's corners are (0, 0) and (63, 47), both inclusive, which makes a 64 by 48
    // picture.
    QByteArray pcx = header(bytes({0x0A, 5, 1, 8, 0, 0, 0, 0, 63, 0, 47, 0}));
    // A TGA has no signature at its start, so it is recognised by fields that make sense together:
    // type 2 at byte 2, width 64 at 12, height 48 at 14 and 24 bits at 16. The "tga with no size"
    // row has the same type but zero sides and must not match.
    QByteArray tga = header(bytes({0, 0, 2}), 18);
    tga[12] = 64;
    tga[14] = 48;
    tga[16] = 24;

    QTest::newRow("jpeg") << header(bytes({0xFF, 0xD8, 0xFF, 0xE0})) << SourceKind::Jpeg;
    QTest::newRow("png") << header("\x89PNG\r\n\x1A\n") << SourceKind::Png;
    QTest::newRow("gif") << header("GIF89a") << SourceKind::Gif;
    QTest::newRow("tiff little-endian") << header(QByteArray("II*\0", 4)) << SourceKind::Tiff;
    // The explicit length matters: measured as a C string, the literal would end at the NUL after
    // "MM" and lose the '*', which is the 42 of the TIFF signature.
    QTest::newRow("tiff big-endian") << header(QByteArray("MM\0*", 4)) << SourceKind::Tiff;
    QTest::newRow("webp") << header(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16)) << SourceKind::Webp;
    // The literal is split because a hex escape takes every hex digit that follows: joined up,
    // \x18 would swallow the 'f' of "ftyp". The same holds for the avif row, while the 'j' in the
    // jp2 row ends the escape by itself.
    QTest::newRow("heic") << header(QByteArray("\0\0\0\x18"
                                               "ftypheic",
                                               12))
                          << SourceKind::Heif;
    QTest::newRow("avif") << header(QByteArray("\0\0\0\x1C"
                                               "ftypavif",
                                               12))
                          << SourceKind::Heif;
    QTest::newRow("jp2") << header(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)) << SourceKind::Jp2k;
    QTest::newRow("j2k") << header(bytes({0xFF, 0x4F, 0xFF, 0x51})) << SourceKind::Jp2k;
    QTest::newRow("ppm") << header("P6\n64 48\n255\n") << SourceKind::Pnm;
    QTest::newRow("pbm") << header("P1 64 48\n") << SourceKind::Pnm;
    QTest::newRow("bmp") << bmp << SourceKind::Bmp;
    QTest::newRow("ico") << ico << SourceKind::Ico;
    QTest::newRow("pcx") << pcx << SourceKind::Pcx;
    QTest::newRow("tga") << tga << SourceKind::Tga;

    QTest::newRow("empty") << QByteArray() << SourceKind::Unknown;
    QTest::newRow("text") << header("hello world\n") << SourceKind::Unknown;
    // Text formats that are valid pictures elsewhere, such as SVG, PostScript and MVG, must come
    // out as Unknown like any other text, so that none of them is taken for a supported kind.
    QTest::newRow("svg") << header("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << SourceKind::Unknown;
    QTest::newRow("xml svg") << header("<?xml version=\"1.0\"?><svg/>") << SourceKind::Unknown;
    QTest::newRow("postscript") << header("%!PS-Adobe-3.0\n") << SourceKind::Unknown;
    QTest::newRow("mvg") << header("push graphic-context\nviewbox 0 0 64 48\n") << SourceKind::Unknown;
    QTest::newRow("text starting BM") << header("BMW owners club\n") << SourceKind::Unknown;
    QTest::newRow("pam is not ppm") << header("P7\nWIDTH 4\n") << SourceKind::Unknown;
    QTest::newRow("tga with no size") << header(bytes({0, 0, 2}), 18) << SourceKind::Unknown;
    // This row is not padded by header(), so only three bytes are handed over. The sniffer has to
    // respect the length it is given and not accept the part of the signature that fits.
    QTest::newRow("truncated png signature") << QByteArray("\x89PN") << SourceKind::Unknown;
}

void ConverterCoreTest::sniffsContent()
{
    QFETCH(QByteArray, head);
    QFETCH(SourceKind, kind);
    QCOMPARE(sniffSource(reinterpret_cast<const unsigned char *>(head.constData()), head.size()), kind);
}

void ConverterCoreTest::readsDeclaredSizes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<SourceKind>("kind");
    QTest::addColumn<quint64>("width");
    QTest::addColumn<quint64>("height");

    // Width 20000 and height -20000 (a top-down bitmap) in 32-bit fields.
    const QByteArray wide = bytes({0x20, 0x4E, 0, 0, 0xE0, 0xB1, 0xFF, 0xFF});
    // "BM" and 12 zeros make up the 14-byte file header. The info header's size then lands at
    // offset 14 and the sides at 18 and 22. The height of -20000 must be reported as 20000,
    // because the sign gives only the order of rows.
    QTest::newRow("bmp, Windows") << header("BM" + QByteArray(12, '\0') + bytes({40, 0, 0, 0}) + wide)
                                  << SourceKind::Bmp << 20000ull << 20000ull;
    QTest::newRow("bmp, OS/2 2.x of 16 bytes")
        << header("BM" + QByteArray(12, '\0') + bytes({16, 0, 0, 0}) + wide) << SourceKind::Bmp << 20000ull
        << 20000ull;
    // A header size of 12 means that the sides are 16-bit fields at offsets 18 and 20: 0x4E20 is
    // 20000 and 0x2710 is 10000. Read as one 32-bit field, they would run together into a single
    // huge width.
    QTest::newRow("bmp, OS/2 1.x: 16-bit sides")
        << header("BM" + QByteArray(12, '\0') + bytes({12, 0, 0, 0, 0x20, 0x4E, 0x10, 0x27}))
        << SourceKind::Bmp << 20000ull << 10000ull;
    // The sign is dropped for the height only. A width of -1 has no such meaning and is reported
    // as 0, neither as 1 nor as 4294967295.
    QTest::newRow("bmp, negative width")
        << header("BM" + QByteArray(12, '\0') + bytes({40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}))
        << SourceKind::Bmp << 0ull << 1ull;
    // The corners are inclusive, hence the + 1. With x from 10 to 19999 and y from 20 to 20019 the
    // picture is 19990 by 20000; taking the far corner alone as the size would miss the offset.
    QTest::newRow("pcx: from the window's corners")
        << header(bytes({0x0A, 5, 1, 8, 10, 0, 20, 0, 0x1F, 0x4E, 0x33, 0x4E})) << SourceKind::Pcx
        << 0x4E1Full - 10 + 1 << 0x4E33ull - 20 + 1;
    QTest::newRow("tga") << header(bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x1F, 0x30, 0x75, 24}))
                         << SourceKind::Tga << 8000ull << 30000ull;
    // An icon's directory gives each side in one byte, where 0 means 256, so no larger side can be
    // declared there. The entry is all zeros here, and the row expects that bound.
    QTest::newRow("ico: at most 256 a side")
        << header(bytes({0, 0, 1, 0, 1, 0})) << SourceKind::Ico << 256ull << 256ull;
}

void ConverterCoreTest::readsDeclaredSizes()
{
    QFETCH(QByteArray, head);
    QFETCH(SourceKind, kind);
    QFETCH(quint64, width);
    QFETCH(quint64, height);
    const auto size =
        declaredSize(kind, reinterpret_cast<const unsigned char *>(head.constData()), head.size());
    // QVERIFY returns from the test when no size came back, so the two lines after it never look
    // into an empty result.
    QVERIFY(size);
    QCOMPARE(size->width, width);
    QCOMPARE(size->height, height);
}

namespace {

/** A BMP header with a BITMAPV5HEADER: width x height at 24 bits, uncompressed, pixels right after it. */
QByteArray bmpHeader(int width, int height, int bits = 24, int compression = 0)
{
    QByteArray head(14 + 124, '\0');
    // Writes the low byte first, as BMP fields need on any host: put(10, 138, 4) stores 8A 00 00
    // 00. The caller must keep at + size within the 138 bytes of head.
    const auto put = [&](int at, quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            head[at + i] = char(value >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put(10, 14 + 124, 4);
    put(14, 124, 4);
    put(18, quint32(width), 4);
    // The cast turns a negative height into its two's complement form: -48 is stored as
    // 0xFFFFFFD0, which marks a top-down bitmap.
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, quint32(bits), 2);
    put(30, quint32(compression), 4);
    put(38, 2835, 4);            // 72 dpi
    put(14 + 56, 0x73524742, 4); // 'sRGB'
    return head;
}

/** One directory entry of a hand-made TIFF: its values are stored in the entry or after the directory. */
struct TiffEntry
{
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG, 16 LONG8
    std::vector<quint64> values;
};

/** A TIFF of one directory a page, classic or big, in either byte order; the last may link back to the first.
 */
QByteArray tiffOf(bool bigEndian, bool bigTiff, const std::vector<std::vector<TiffEntry>> &pages,
                  bool loops = false)
{
    // Writes the number byte by byte in the file's own order: 42 in two bytes becomes 00 2A when
    // big-endian and 2A 00 when little-endian.
    const auto number = [bigEndian](quint64 value, int size) {
        QByteArray out;
        for (int i = 0; i < size; ++i)
            out += char(value >> (8 * (bigEndian ? size - 1 - i : i)));
        return out;
    };
    // A directory entry is a tag, a type, a count and a value field: 2 + 2 + 4 + 4 = 12 bytes in a
    // classic TIFF and 2 + 2 + 8 + 8 = 20 in a BigTIFF.
    const int field = bigTiff ? 8 : 4, countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12;
    QByteArray file = QByteArray(bigEndian ? "MM" : "II") + number(bigTiff ? 43 : 42, 2);
    if (bigTiff)
        file += number(8, 2) + number(0, 2);
    // Remembers where the most recent "next directory" offset lies. It is written as 0, which ends
    // the chain, and is patched only once another directory follows, because its position is not
    // known earlier.
    qsizetype link = file.size();
    file += number(0, field);
    for (const auto &entries : pages) {
        const quint64 at = quint64(file.size());
        file.replace(link, field, number(at, field));
        QByteArray directory = number(entries.size(), countSize), after;
        // Values too long for an entry go behind the directory's closing link. For a classic first
        // page with three entries that is 8 + 2 + 3 * 12 + 4 = 50.
        const quint64 afterAt = at + countSize + entries.size() * entrySize + field;
        for (const TiffEntry &entry : entries) {
            const int width = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 8;
            QByteArray values;
            for (quint64 value : entry.values)
                values += number(value, width);
            directory += number(entry.tag, 2) + number(entry.type, 2) + number(entry.values.size(), field);
            // Short values sit at the left of the field in both byte orders, so a big-endian SHORT
            // of 6 is stored as 00 06 00 00. Three shorts take 6 bytes: too many for the classic
            // field of 4, but they fit a BigTIFF field of 8.
            if (values.size() <= field) {
                directory += values.leftJustified(field, '\0');
            } else {
                // The offset has to be taken before the values are appended, while after.size()
                // still marks their start.
                directory += number(afterAt + after.size(), field);
                after += values;
            }
        }
        // Must be worked out before the directory is appended: at this point the sum is exactly
        // where the closing link field will start.
        link = file.size() + directory.size();
        file += directory + number(0, field) + after;
    }
    // The first directory always directly follows the header, at 8 in a classic file and 16 in a
    // BigTIFF, so pointing the last link there closes the ring.
    if (loops)
        file.replace(link, field, number(bigTiff ? 16 : 8, field));
    return file;
}

} // namespace

void ConverterCoreTest::findsPlainBmpPixels_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<quint64>("fileSize");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<quint64>("stride");

    const quint64 pixelsAt = 14 + 124;
    // A row of 63 pixels takes 189 bytes and is padded to a multiple of 4, which gives 192. The
    // file size is the exact minimum, 138 + 192 * 47, and the next but one row takes a single byte
    // away to show that this is refused.
    QTest::newRow("bottom-up, rows padded")
        << bmpHeader(63, 47) << pixelsAt + 192 * 47 << true << false << 192ull;
    QTest::newRow("top-down") << bmpHeader(64, -48) << pixelsAt + 192 * 48 << true << true << 192ull;
    QTest::newRow("last row cut off")
        << bmpHeader(63, 47) << pixelsAt + 192 * 47 - 1 << false << false << 0ull;
    // The file sizes in this row and the one after it cover a whole picture, with 1024 bytes of
    // palette here and 252 bytes a row there. The refusal must therefore come from the pixel
    // format and not from a short file.
    QTest::newRow("palette") << bmpHeader(63, 47, 8) << pixelsAt + 1024 + 64 * 47 << false << false << 0ull;
    QTest::newRow("32-bit with masks")
        << bmpHeader(63, 47, 32, 3) << pixelsAt + 252 * 47 << false << false << 0ull;
    QTest::newRow("run-length coded") << bmpHeader(63, 47, 8, 1) << pixelsAt + 5000 << false << false << 0ull;
    QTest::newRow("no width") << bmpHeader(0, 47) << pixelsAt << false << false << 0ull;

    QByteArray embeddedProfile = bmpHeader(63, 47);
    embeddedProfile.replace(14 + 56, 4, "DEBM"); // 'MBED', stored little-endian
    QTest::newRow("embedded colour profile")
        << embeddedProfile << pixelsAt + 192 * 47 << false << false << 0ull;
    QByteArray pixelsInsideHeader = bmpHeader(63, 47);
    // Offset 10 holds the low byte of the pixel offset, so 138 becomes 20. That points into the
    // info header, and the layout must be refused although the file is long enough.
    pixelsInsideHeader[10] = 20;
    QTest::newRow("pixels inside the header")
        << pixelsInsideHeader << pixelsAt + 192 * 47 << false << false << 0ull;
}

void ConverterCoreTest::findsPlainBmpPixels()
{
    QFETCH(QByteArray, head);
    QFETCH(quint64, fileSize);
    QFETCH(bool, plain);
    QFETCH(bool, topDown);
    QFETCH(quint64, stride);

    const auto layout =
        plainBmpLayout(reinterpret_cast<const unsigned char *>(head.constData()), head.size(), fileSize);
    QCOMPARE(layout.has_value(), plain);
    // Refused rows end here, as there is no layout to read. Their topDown and stride cells are
    // fillers that are never compared.
    if (!layout)
        return;
    QCOMPARE(layout->topDown, topDown);
    QCOMPARE(layout->rowStride, stride);
    QCOMPARE(layout->pixelOffset, 14u + 124u);
}

void ConverterCoreTest::refusesTiffPagesFromTheirDirectories_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<quint64>("pages");   // how many the target takes
    QTest::addColumn<int>("refusedPage"); // -1: none

    // Tag 259 is the compression, with 5 for LZW and 6 for old-style JPEG. Every page below also
    // gets a width, so the entry that decides is never the first in its directory.
    const TiffEntry width{256, 3, {16}}, lzw{259, 3, {5}}, oldJpeg{259, 3, {6}};
    for (const bool bigTiff : {false, true})
        for (const bool bigEndian : {false, true})
            QTest::addRow("old-style JPEG, %s, %s", bigTiff ? "BigTIFF" : "classic",
                          bigEndian ? "big-endian" : "little-endian")
                << tiffOf(bigEndian, bigTiff, {{width, oldJpeg}}) << 1ull << 0;
    // The byte order is what makes this row count: 6 as a big-endian LONG is 00 00 00 06, so
    // reading it as a SHORT from the same place would give 0 and overlook the page.
    QTest::newRow("old-style JPEG as a long") << tiffOf(true, false, {{width, {259, 4, {6}}}}) << 1ull << 0;
    QTest::newRow("LZW") << tiffOf(false, false, {{width, lzw}}) << 1ull << -1;
    // One sample format a sample: three shorts lie after a classic directory, inside a big one.
    for (const bool bigTiff : {false, true})
        QTest::addRow("floating-point RGB, %s", bigTiff ? "BigTIFF" : "classic")
            << tiffOf(true, bigTiff, {{width, lzw, {339, 3, {3, 3, 3}}}}) << 1ull << 0;
    QTest::newRow("signed integers") << tiffOf(false, false, {{width, {339, 3, {2, 2, 2}}}}) << 1ull << -1;
    // Pages are counted from 0, so the third is page 2. The same file is refused when all pages
    // are taken and accepted when only the first is, since a page that is not converted must not
    // cause a refusal.
    const QByteArray laterPage = tiffOf(true, false, {{width, lzw}, {width, lzw}, {width, oldJpeg}});
    QTest::newRow("old-style JPEG on the third page, every page taken")
        << laterPage << quint64(SIZE_MAX) << 2;
    QTest::newRow("old-style JPEG on the third page, the first taken") << laterPage << 1ull << -1;
    // 5000 pages are asked for, but the second directory links back to the first. The walk has to
    // end without a refusal, as neither page holds anything refused.
    QTest::newRow("directories in a loop")
        << tiffOf(false, false, {{width, lzw}, {width, lzw}}, true) << 5000ull << -1;
    // The bytes at offset 4 are the first link, which now reads 65535 in a file of 38 bytes. The
    // old-style JPEG entry is still there but can no longer be reached, so no page is named.
    QTest::newRow("first directory past the end")
        << tiffOf(false, false, {{width, oldJpeg}}).replace(4, 4, QByteArray("\xff\xff\0\0", 4)) << 1ull
        << -1;
}

void ConverterCoreTest::refusesTiffPagesFromTheirDirectories()
{
    QFETCH(QByteArray, file);
    QFETCH(quint64, pages);
    QFETCH(int, refusedPage);

    const auto refused =
        firstRefusedTiffPage(reinterpret_cast<const unsigned char *>(file.constData()), file.size(), pages);
    QCOMPARE(refused ? int(refused->page) : -1, refusedPage);
    if (refused)
        QVERIFY(!refused->reason.empty());
}

void ConverterCoreTest::readsPixelCap_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<quint64>("cap");

    // The fallback is 268435456 pixels. Anything that is not a usable count or size gives this
    // value, including "0", which would otherwise refuse every picture.
    const quint64 byDefault = 16384ull * 16384ull;
    QTest::newRow("unset") << QByteArray() << byDefault;
    QTest::newRow("count") << QByteArray("5000") << quint64(5000);
    QTest::newRow("size") << QByteArray("100x50") << quint64(5000);
    QTest::newRow("size in capitals") << QByteArray("100X50") << quint64(5000);
    QTest::newRow("zero") << QByteArray("0") << byDefault;
    QTest::newRow("words") << QByteArray("lots") << byDefault;
    QTest::newRow("half a size") << QByteArray("100x") << byDefault;
    QTest::newRow("negative") << QByteArray("-5") << byDefault;
    // Each side fits 64 bits but the product, about 10 to the power of 26, does not. The value
    // must fall back to the default instead of wrapping to some arbitrary cap.
    QTest::newRow("overflowing size") << QByteArray("9999999999999x9999999999999") << byDefault;
}

void ConverterCoreTest::readsPixelCap()
{
    QFETCH(QByteArray, value);
    QFETCH(quint64, cap);
    // constData() of a null QByteArray points to an empty string and not to null. The check is
    // what lets the "unset" row pass a real null pointer.
    QCOMPARE(pixelCapFrom(value.isNull() ? nullptr : value.constData()), cap);
}

void ConverterCoreTest::comparesAgainstPixelCap_data()
{
    QTest::addColumn<quint64>("width");
    QTest::addColumn<quint64>("height");
    QTest::addColumn<quint64>("cap");
    QTest::addColumn<bool>("exceeds");

    // The cap itself is still allowed: 100 * 50 is exactly 5000. One more column makes 5050 and
    // exceeds it.
    QTest::newRow("at the cap") << 100ull << 50ull << 5000ull << false;
    QTest::newRow("one column over") << 101ull << 50ull << 5000ull << true;
    QTest::newRow("the default: 16384 square") << 16384ull << 16384ull << quint64(DefaultPixelCap) << false;
    QTest::newRow("the default: 20000 square") << 20000ull << 20000ull << quint64(DefaultPixelCap) << true;
    // The product is 2 to the power of 80, which wraps to 0 in 64 bits. A plain multiplication
    // would therefore let this size through.
    QTest::newRow("a product past 64 bits")
        << (1ull << 40) << (1ull << 40) << quint64(DefaultPixelCap) << true;
}

void ConverterCoreTest::comparesAgainstPixelCap()
{
    QFETCH(quint64, width);
    QFETCH(quint64, height);
    QFETCH(quint64, cap);
    QFETCH(bool, exceeds);
    QCOMPARE(exceedsPixelCap(width, height, cap), exceeds);
}

void ConverterCoreTest::readsPnmHeaders_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("read");
    QTest::addColumn<quint64>("width");
    QTest::addColumn<quint64>("height");
    QTest::addColumn<quint64>("sampleStart");
    QTest::addColumn<quint64>("leastBytes"); // the fewest bytes its samples take

    // The samples start at 3 + 11 + 1 = 15. Digits of a text bitmap need no blanks between them,
    // so the least is one byte a pixel: 16000 * 16000.
    QTest::newRow("text bitmap") << QByteArray("P1\n16000 16000\n0 1") << true << 16000ull << 16000ull
                                 << 15ull << 256000000ull;
    // Text samples take at least one digit each and a blank between neighbours: 6 samples need 6 +
    // 5 = 11 bytes. The pixmap below has 18 samples and needs 18 + 17 = 35.
    QTest::newRow("text greymap") << QByteArray("P2 3 2 255 ") << true << 3ull << 2ull << 11ull << 11ull;
    QTest::newRow("text pixmap") << QByteArray("P3 3 2 255\n") << true << 3ull << 2ull << 11ull << 35ull;
    // Rows of a packed bitmap start on a byte boundary, so 9 pixels take 2 bytes and two rows take
    // 4. Packing all 18 bits together would give 3.
    QTest::newRow("packed bitmap") << QByteArray("P4 9 2\n") << true << 9ull << 2ull << 7ull << 4ull;
    // A largest value above 255 makes each sample two bytes wide: 2 * 2 pixels of 3 samples take
    // 24 bytes. The float pixmap below has 4 bytes a sample and takes 48.
    QTest::newRow("16-bit pixmap") << QByteArray("P6 2 2 65535\n") << true << 2ull << 2ull << 13ull << 24ull;
    QTest::newRow("float pixmap") << QByteArray("PF\n2 2\n-1.0\n") << true << 2ull << 2ull << 12ull << 48ull;
    // A comment may follow the magic number or a digit directly, so '#' has to end a field just as
    // a blank does. Counting the comments, the samples start at 20.
    QTest::newRow("comments between fields")
        << QByteArray("P5#a\n2#b\n 2 # c\n255\n") << true << 2ull << 2ull << 20ull << 4ull;
    QTest::newRow("negative size") << QByteArray("P6 -5 -5\n255\n") << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("size past every integer")
        << QByteArray("P6 99999999999999999999 1\n255\n") << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("side over the largest")
        << QByteArray("P5 10000001 1 255\n") << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("zero width") << QByteArray("P5 0 1 255\n") << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("largest value too large")
        << QByteArray("P5 1 1 65536\n") << false << 0ull << 0ull << 0ull << 0ull;
    // Without a blank after 255 the number might go on in bytes not yet read, so the header does
    // not count as complete.
    QTest::newRow("header ends in a field")
        << QByteArray("P5 1 1 255") << false << 0ull << 0ull << 0ull << 0ull;
    QTest::newRow("not a PNM") << QByteArray("GIF89a") << false << 0ull << 0ull << 0ull << 0ull;
}

void ConverterCoreTest::readsPnmHeaders()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, read);
    const PnmHeaderRead result =
        readPnmHeader(reinterpret_cast<const unsigned char *>(head.constData()), std::size_t(head.size()));
    QCOMPARE(result.header.has_value(), read);
    // A refused header has to say why. The sizes in such rows are fillers, so they are fetched
    // only further down.
    if (!read) {
        QVERIFY(!result.error.empty());
        return;
    }
    QFETCH(quint64, width);
    QFETCH(quint64, height);
    QFETCH(quint64, sampleStart);
    QFETCH(quint64, leastBytes);
    QCOMPARE(result.header->width, width);
    QCOMPARE(result.header->height, height);
    QCOMPARE(result.header->sampleStart, sampleStart);
    QCOMPARE(leastSampleBytes(*result.header), leastBytes);
}

void ConverterCoreTest::tellsHarmlessWarnings_data()
{
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("harmless");

    QTest::newRow("padding between segments")
        << "read gave 1 warnings; Corrupt JPEG data: 3 extraneous bytes before marker 0xdb" << true;
    QTest::newRow("padding before the end of the picture")
        << "Corrupt JPEG data: 2 extraneous bytes before marker 0xd9" << true;
    // Markers 0xd0 to 0xd7 are restart markers, which stand within the coded picture, so extra
    // bytes before them mean damaged picture data. This row and the next check both ends of that
    // range.
    QTest::newRow("garbage before a restart marker")
        << "Corrupt JPEG data: 5 extraneous bytes before marker 0xd0" << false;
    QTest::newRow("garbage before the last restart marker")
        << "Corrupt JPEG data: 1 extraneous bytes before marker 0xd7" << false;
    QTest::newRow("marker cut short") << "Corrupt JPEG data: 1 extraneous bytes before marker 0x" << false;
    QTest::newRow("colour description passed over") << "heifload: ignoring nclx profile" << true;
    QTest::newRow("tag libtiff does not know")
        << "TIFFReadDirectory: Unknown field with tag 42112 (0xa480) encountered" << true;
    QTest::newRow("IPTC padded by the writer") << "rounding up IPTC data length" << true;
    QTest::newRow("a tag of a type libtiff has no reader for")
        << "TIFFFetchNormalTag: Defined set_get_field_type of custom tag 0 (Tag 0) is TIFF_SETGET_UNDEFINED "
           "and "
           "thus tag is not read from file"
        << true;
    QTest::newRow("end of data too soon") << "Corrupt JPEG data: premature end of data segment" << false;
    // Warnings are matched against known harmless ones; anything not recognised counts as harmful.
    QTest::newRow("anything else") << "something unexpected" << false;
}

void ConverterCoreTest::tellsHarmlessWarnings()
{
    QFETCH(QString, warning);
    QFETCH(bool, harmless);
    QCOMPARE(isHarmlessWarning(warning.toStdString()), harmless);
}

void ConverterCoreTest::saysWhatMagickRefused_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    // Nothing stands between "libMagick error:" and the semicolon. The later "unable to read file"
    // must not be taken as the reason, since it only repeats that the load failed.
    QTest::newRow("no reason given")
        << "magick2vips: libMagick error:; magick2vips: unable to read file \"ICO:/proc/self/fd/3\""
        << "the decoder gives no reason";
    QTest::newRow("empty") << ""
                           << "the decoder gives no reason";
    QTest::newRow("a reason")
        << "magick2vips: libMagick error: improper image header `/proc/self/fd/3' @ "
           "error/icon.c/ReadICONImage/678; magick2vips: unable to read file \"ICO:/proc/self/fd/3\""
        << "improper image header";
}

void ConverterCoreTest::saysWhatMagickRefused()
{
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QCOMPARE(QString::fromStdString(magickReason(message.toStdString())), reason);
}

void ConverterCoreTest::givesReasonsAUserCanRead_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");

    // 200 equal lines must shrink to one, with the loader and function names in front removed. The
    // semicolon inside the message is part of the reason and does not end it.
    QString repeated;
    for (int i = 0; i < 200; ++i)
        repeated += "tiff2vips: TIFFFetchNormalTag: Incorrect value for \"Orientation\"; tag ignored\n";
    QTest::newRow("one warning many times") << repeated << "Incorrect value for \"Orientation\"; tag ignored";
    QString seeks;
    for (int i = 0; i < 8; ++i)
        seeks += "tiff2vips: TIFFReadDirectory: bad seek to 3309\n";
    QTest::newRow("the same cause eight times") << seeks << "bad seek to 3309";
    QTest::newRow("loader names in front") << "gifload_source: jp2kload_source: the file ends too soon"
                                           << "the file ends too soon";
    // The first line says only that something failed, so the next one is preferred. If every line
    // is of that kind, as in the following row, the caller's fallback text is used.
    QTest::newRow("generic words before the cause") << "vipspng: libpng read error\nvipspng: IDAT: CRC error"
                                                    << "IDAT: CRC error";
    QTest::newRow("nothing but generic words") << "vipspng: libpng read error\nunknown error"
                                               << "FALLBACK";
    QTest::newRow("empty") << ""
                           << "FALLBACK";
    QTest::newRow("words before the colon are kept")
        << "VipsJpeg: Corrupt JPEG data: 3 extraneous bytes before marker 0xd0"
        << "Corrupt JPEG data: 3 extraneous bytes before marker 0xd0";
    // libtiff's own identifiers and ImageMagick's places in its sources are no words of a user's.
    QTest::newRow("a tag libtiff cannot read before the cause")
        << "tiff2vips: TIFFFetchNormalTag: Defined set_get_field_type of custom tag 0 (Tag 0) is "
           "TIFF_SETGET_UNDEFINED and thus tag is not read from file\n"
           "tiff2vips: Old-style JPEG compression support is not configured"
        << "Old-style JPEG compression support is not configured";
    QTest::newRow("only a tag libtiff cannot read") << "TIFFFetchNormalTag: Defined set_get_field_type of "
                                                       "custom tag 77 (Tag 77) is TIFF_SETGET_UNDEFINED "
                                                       "and thus tag is not read from file"
                                                    << "FALLBACK";
    // The row and column are both the largest 32-bit value and no real position, so they are
    // dropped and "at row ..., col ..., tile 0" becomes "on tile 0". The full stop and the place
    // in the sources go as well.
    QTest::newRow("ImageMagick's wrapping of a tile cut short")
        << "magick2vips: libMagick error: Read error at row 4294967295, col 4294967295, tile 0; got 100 "
           "bytes, "
           "expected 384. `TIFFFillTile' @ error/tiff.c/TIFFErrors/603"
        << "Read error on tile 0; got 100 bytes, expected 384";
    QTest::newRow("ImageMagick's place after a split reason")
        << "Read error on strip 2; got 8 bytes, expected 96. `TIFFFillStrip' @ error/tiff.c/TIFFErrors/603"
        << "Read error on strip 2; got 8 bytes, expected 96";
    // The tab and the escape character each become a blank, while the printable rest of the
    // sequence stays, so no control character reaches the user.
    QTest::newRow("control characters") << "bad\tbyte\x1b[31m"
                                        << "bad byte [31m";
    const QString endless = "the strip is damaged " + QString("and damaged again ").repeated(30);
    // Room for the three dots is set aside first, then everything after the last blank is dropped,
    // so the text never ends in the middle of a word and still fits ReasonLimit.
    QTest::newRow("too long") << endless
                              << QString(endless.left(int(ReasonLimit) - 3)).section(' ', 0, -2).trimmed() +
                                     "...";
}

void ConverterCoreTest::givesReasonsAUserCanRead()
{
    QFETCH(QString, message);
    QFETCH(QString, reason);
    const QString readable = QString::fromStdString(readableReason(message.toStdString(), "FALLBACK"));
    QCOMPARE(readable, reason);
    QVERIFY(std::size_t(readable.size()) <= ReasonLimit);
}

// Runs the tests on a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a source file and its meta-object code must be compiled
// along with it.
QTEST_GUILESS_MAIN(ConverterCoreTest)
#include "tst_converter_core.moc"
