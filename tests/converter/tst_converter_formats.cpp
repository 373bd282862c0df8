// i_view32.exe writes every format it names and reads every allowed source, keeping what the target can hold.
#include "convertertestkit.h"
#include "directoutcome.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace iview::test;
using vips::VImage;

// Lets a VImage travel as a test data column. takesOddPicturesToModernTargets_data() declares such
// a column and its test fetches it, so this must stay at global scope and ahead of both.
Q_DECLARE_METATYPE(VImage)

namespace {

// Reads four bytes, lowest first, and needs all of them present from at onwards. The quint8 casts
// stop bytes of 0x80 and above from being sign-extended, and the top byte is widened to quint32 so
// that its shift by 24 cannot reach an int's sign bit. The bytes 36 00 00 00 give 54.
quint32 le32(const QByteArray &bytes, int at)
{
    return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8 | quint8(bytes[at + 2]) << 16 |
           quint32(quint8(bytes[at + 3])) << 24;
}

/** Rewrites a bottom-up 24-bit BMP so that its rows are stored from the top, as a negative height says. */
void storeTopDown(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bmp = file.readAll();
    // The BMP header keeps the start of the pixels at byte 10, the width at 18 and the height at
    // 22, each as a little-endian 32-bit number.
    const int offset = int(le32(bmp, 10)), width = int(le32(bmp, 18)), height = int(le32(bmp, 22));
    // A positive height means bottom-up rows, which the flip below relies on. The bit depth fills
    // only two bytes at 28, so comparing four also requires the low half of the compression field
    // after it to be zero.
    QVERIFY(height > 0 && le32(bmp, 28) == 24);
    // BMP rows are padded to a multiple of four bytes. A width of 63 needs 189 bytes, and (189 +
    // 3) / 4 * 4 gives 192, three of them padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    // The rows are copied out first because the loop overwrites them in place. Reading from bmp
    // itself would fetch rows already replaced once the loop passed the middle.
    QByteArray rows = bmp.mid(offset, stride * height);
    for (int row = 0; row < height; ++row)
        bmp.replace(offset + row * stride, stride, rows.mid((height - 1 - row) * stride, stride));
    // The height goes back in two's complement, lowest byte first: 47 becomes 0xFFFFFFD1 and is
    // stored as D1 FF FF FF.
    const quint32 negative = quint32(-height);
    for (int i = 0; i < 4; ++i)
        bmp[22 + i] = char(negative >> (8 * i));
    // readAll() left the position at the end. The new content is exactly as long as the old, so
    // writing from the start replaces the whole file and leaves no old tail.
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bmp), bmp.size());
}

/**
 * Puts an IPTC caption into a JPEG, in the Photoshop block of an APP13 segment as cameras and editors write
 * it. Its 34 bytes are no whole number of the 4-byte words TIFF keeps IPTC in, so the TIFF writer pads them.
 */
void addIptcCaption(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray jpeg = file.readAll();
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letters of Ada are hex digits. The length is explicit because the data holds a zero byte,
    // which would otherwise end it. It counts five bytes of header, whose last two give the text
    // length 3, and then the three letters.
    const QByteArray iptc("\x1C\x02\x78\x00\x03"
                          "Ada",
                          8);
    const QByteArray resource = QByteArray("8BIM\x04\x04\0\0\0\0\0", 12) + char(iptc.size()) + iptc;
    // The length 14 is one more than the visible characters, so the literal's own terminating zero
    // goes in as the end of the identifier.
    const QByteArray payload = QByteArray("Photoshop 3.0", 14) + resource;
    // A JPEG segment length counts its own two bytes but not the two marker bytes before it.
    const int length = int(payload.size()) + 2;
    // Position 2 is directly behind the start-of-image marker, so the segment comes before
    // whatever the saver wrote. JPEG stores the length with the high byte first.
    jpeg.insert(2, QByteArray("\xFF\xED", 2) + char(length >> 8) + char(length & 0xFF) + payload);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(jpeg), jpeg.size());
}

} // namespace

// Qt Test calls the private slots by name. A slot ending in _data fills the rows for its namesake,
// initTestCase() runs once ahead of everything, and init() runs before each row. The tests talk to
// the converter only through its command line, exit status, error output and the files it leaves.
class ConverterFormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void writesEveryFormat_data();
    void writesEveryFormat();
    void refusesFormatsItCannotWrite_data();
    void refusesFormatsItCannotWrite();
    void fitsIconsInto256();
    void honoursQuality_data();
    void honoursQuality();
    void keepsPictureAndAlphaInModernTargets_data();
    void keepsPictureAndAlphaInModernTargets();
    void takesOddPicturesToModernTargets_data();
    void takesOddPicturesToModernTargets();
    void takesDefaultQualityFromIni();
    void readsEveryAllowedSource_data();
    void readsEveryAllowedSource();
    void turnsPicturesForTargetsWithoutOrientation_data();
    void turnsPicturesForTargetsWithoutOrientation();
    void keepsMetadata_data();
    void keepsMetadata();
    void addsNoMetadataToWebp_data();
    void addsNoMetadataToWebp();
    void keepsTheSourcesExifInWebp_data();
    void keepsTheSourcesExifInWebp();
    void flattensTransparencyOntoWhite_data();
    void flattensTransparencyOntoWhite();
    void writesFirstFrameWhereOnlyOneFits();
    void writesTgaThatReadsBackExactly();
    void saysWhenAPictureSequenceIsLeftOut();

private:
    // Valid only once init() has created the folder, so data functions hand out bare names and the
    // tests turn them into paths.
    QString path(const QString &name) const { return m_folder->filePath(name); }

    // Replaced by init(), which deletes the previous folder with its contents. Tests that compare
    // the full folder listing depend on starting with nothing but photo.jpg.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_photo; // 64 x 48 JPEG
};

// libvips has to be started here because some data functions already build images. If the
// converter is not found, the failure at this point keeps Qt Test from running the other tests,
// instead of letting each fail for the same reason.
void ConverterFormatsTest::initTestCase()
{
    startVips();
    QVERIFY2(QFile::exists(converterPath()), qPrintable(converterPath()));
}

// Gives each data row a fresh folder holding one picture, so output from an earlier row cannot
// satisfy a later one.
void ConverterFormatsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_photo = path("photo.jpg");
    savePicture(photo(64, 48), m_photo);
}

void ConverterFormatsTest::writesEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<QString>("loader"); // empty: headerless

    // The TIFF mark ends in a zero byte, so its length is given; built from the bare literal it
    // would stop at three bytes. The same holds for the other marks below that contain zeros.
    const QByteArray jpeg("\xFF\xD8\xFF"), png("\x89PNG"), tiff("II*\0", 4);
    QTest::newRow("jpg") << "out.jpg" << jpeg << "jpegload";
    // This row and the one for out.Tga have capitals in the extension, so the choice of format
    // must ignore case.
    QTest::newRow("jpeg in capitals") << "OUT.JPEG" << jpeg << "jpegload";
    QTest::newRow("png") << "out.png" << png << "pngload";
    QTest::newRow("tif") << "out.tif" << tiff << "tiffload";
    QTest::newRow("tiff") << "out.tiff" << tiff << "tiffload";
    QTest::newRow("gif") << "out.gif" << QByteArray("GIF8") << "gifload";
    QTest::newRow("jp2") << "out.jp2" << QByteArray("\0\0\0\x0CjP  ", 8) << "jp2kload";
    QTest::newRow("ppm") << "out.ppm" << QByteArray("P6") << "ppmload";
    QTest::newRow("pgm") << "out.pgm" << QByteArray("P5") << "ppmload";
    QTest::newRow("pbm") << "out.pbm" << QByteArray("P4") << "ppmload";
    QTest::newRow("raw") << "out.raw" << QByteArray() << "";
    QTest::newRow("bmp") << "out.bmp" << QByteArray("BM") << "magickload";
    QTest::newRow("ico") << "out.ico" << QByteArray("\0\0\1\0", 4) << "magickload";
    QTest::newRow("pcx") << "out.pcx" << QByteArray("\x0A\x05") << "magickload";
    QTest::newRow("tga") << "out.Tga" << QByteArray("\0\0\2", 3) << "magickload";
    QTest::newRow("webp") << "out.webp" << QByteArray("RIFF") << "webpload";
    // With an empty mark the comparison of leading bytes has nothing to check, and the loader name
    // alone identifies the format.
    QTest::newRow("avif") << "out.avif" << QByteArray() << "heifload"; // a box size first, then "ftyp"
    QTest::newRow("jxl") << "out.jxl" << QByteArray("\xFF\x0A") << "jxlload";
}

// Checks one conversion from the outside in: exit status, folder content, leading bytes, the
// loader that recognises the file, and the size of the picture.
void ConverterFormatsTest::writesEveryFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    QFETCH(QString, loader);

    const ConverterRun run = runConverter({m_photo, "/convert=" + path(name)});
    QVERIFY2(run.exitCode == 0 && !run.crashed, qPrintable(run.errors));
    // The listing must match exactly, so a temporary file left beside the output fails the row as
    // much as a missing output does.
    QCOMPARE(entriesOf(m_folder->path()), QStringList({name, "photo.jpg"}));

    if (loader.isEmpty()) {
        // Headerless data cannot be decoded without being told its layout, so only its size is
        // checked: 64 * 48 * 3 = 9216 bytes.
        QCOMPARE(QFileInfo(path(name)).size(), 64 * 48 * 3); // 8-bit RGB samples
        return;
    }
    QCOMPARE(leadingBytes(path(name), magic.size()), magic);
    const VImage written = decode(path(name));
    // libvips records the loader it used in the image's metadata. The empty start value means that
    // a missing entry shows up as a plain mismatch rather than a read through an unset pointer.
    const char *usedLoader = "";
    vips_image_get_string(written.get_image(), "vips-loader", &usedLoader);
    QCOMPARE(QString(usedLoader), loader);
    QCOMPARE(written.width(), 64);
    QCOMPARE(written.height(), 48);
}

void ConverterFormatsTest::refusesFormatsItCannotWrite_data()
{
    QTest::addColumn<QString>("name");
    // The last name has no extension at all and must be refused in the same way as an unsupported
    // one.
    for (const char *name :
         {"out.lwf", "out.ldf", "out.ecw", "out.emf", "out.fsh", "out.jpm", "out.xyz", "out"})
        QTest::newRow(name) << name;
}

// A refusal has exit status 3 and a single line of error output that names the target, and it must
// not leave even an empty file.
void ConverterFormatsTest::refusesFormatsItCannotWrite()
{
    QFETCH(QString, name);
    const ConverterRun run = runConverter({m_photo, "/convert=" + path(name)});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.errors.contains(name) && run.errors.count('\n') == 1, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({"photo.jpg"}));
}

// The picture is shrunk to fit with its proportions kept: 600 x 300 scaled by 256 / 600 gives 256
// x 128. Cropping, or squeezing both sides to 256, would fail on one of the two checks.
void ConverterFormatsTest::fitsIconsInto256()
{
    savePicture(photo(600, 300), path("wide.png"));
    const ConverterRun run = runConverter({path("wide.png"), "/convert=" + path("wide.ico")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const VImage icon = decode(path("wide.ico"));
    QCOMPARE(icon.width(), 256);
    QCOMPARE(icon.height(), 128);
}

void ConverterFormatsTest::honoursQuality_data()
{
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"jpg", "webp", "avif", "jxl"})
        QTest::newRow(extension) << extension;
}

void ConverterFormatsTest::honoursQuality()
{
    QFETCH(QString, extension);
    savePicture(photo(400, 300), path("big.png"));
    const QString low = path("q10." + extension), high = path("q95." + extension);
    // The quality stands before /convert here and after it in the next run, so the test also
    // requires that the order of the options does not matter.
    QCOMPARE(runConverter({path("big.png"), "/jpgq=10", "/convert=" + low}).exitCode, 0);
    QCOMPARE(runConverter({path("big.png"), "/convert=" + high, "/jpgq=95"}).exitCode, 0);
    // The factor of two asks for a clear effect; a target that ignored the option would give two
    // files of about the same size.
    QVERIFY2(QFileInfo(low).size() * 2 < QFileInfo(high).size(),
             qPrintable(QString("%1 and %2 bytes").arg(QFileInfo(low).size()).arg(QFileInfo(high).size())));
}

void ConverterFormatsTest::keepsPictureAndAlphaInModernTargets_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<double>("tolerance"); // mean difference of the colours at quality 95, 0 to 255

    // The photo's noise is what lossy codecs smooth first.
    QTest::newRow("webp") << "webp" << 6.0;
    QTest::newRow("avif") << "avif" << 6.0;
    QTest::newRow("jxl") << "jxl" << 6.0;
}

void ConverterFormatsTest::keepsPictureAndAlphaInModernTargets()
{
    QFETCH(QString, extension);
    QFETCH(double, tolerance);

    // A smooth alpha ramp across the picture, never quite clear, so every colour counts.
    const VImage alpha = (VImage::xyz(64, 48)[0] * 2 + 128).cast(VIPS_FORMAT_UCHAR);
    // The ramp runs from 0 * 2 + 128 = 128 in the left column to 63 * 2 + 128 = 254 in the right
    // one, so it fits eight bits without clipping.
    const VImage original = photo(64, 48).bandjoin(alpha);
    savePicture(original, path("source.png"));
    const QString out = path("out." + extension);
    const ConverterRun run = runConverter({path("source.png"), "/jpgq=95", "/convert=" + out});
    // Success must also be silent: any text on the error output fails the row even with status 0.
    QVERIFY2(run.exitCode == 0 && run.errors.isEmpty(), qPrintable(run.errors));

    const VImage written = decode(out);
    // Checked ahead of the comparisons, since taking band 3 from a picture without alpha would
    // throw instead of giving a readable failure.
    QCOMPARE(written.bands(), 4);
    // Colours and alpha are measured apart. In one mean over four bands, a badly damaged alpha
    // could be hidden by three good colour bands.
    const double colours = difference(written.extract_band(0, VImage::option()->set("n", 3)),
                                      original.extract_band(0, VImage::option()->set("n", 3)));
    QVERIFY2(colours <= tolerance, qPrintable(QString::number(colours)));
    const double transparency = difference(written[3], original[3]);
    QVERIFY2(transparency <= tolerance, qPrintable(QString::number(transparency)));
}

void ConverterFormatsTest::takesOddPicturesToModernTargets_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("name");
    QTest::addColumn<VImage>("picture");
    QTest::addColumn<QList<int>>("statuses"); // what may come of it

    const VImage grey = photo(32, 24)[0];
    // Four bands alone do not make a picture CMYK. copy() changes the interpretation and leaves
    // the samples as they are, with the grey band standing in for the black ink.
    const VImage cmyk =
        photo(32, 24).bandjoin(grey).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    // One pixel wider than the 16383 that WebP's 14 bits a side can express, and a single line
    // high so that it stays cheap to encode.
    const VImage wide = VImage::xyz(16384, 1)[0].cast(VIPS_FORMAT_UCHAR);
    // Dividing by 255 brings the samples into 0 to 1. The same picture is used for two rows below,
    // refused as TIFF and written as PFM, so the outcome depends on the source file's format and
    // not on the pixels.
    const VImage floats = (photo(32, 24).cast(VIPS_FORMAT_FLOAT) / 255)
                              .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Exit status 0 stands for a written file and 4 for a source that is refused; the over-wide
    // line for WebP expects 5 instead.
    const QList<int> written{0}, refused{4};
    for (const char *extension : {"webp", "avif", "jxl"}) {
        QTest::addRow("%s from cmyk tiff", extension) << extension << "cmyk.tif" << cmyk << written;
        // Multiplying by 257 stretches eight bits exactly over sixteen, as 255 * 257 = 65535. The
        // second cast is needed because libvips arithmetic with a constant returns floating point.
        QTest::addRow("%s from 16-bit cmyk tiff", extension)
            << extension << "cmyk16.tif" << (cmyk.cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT)
            << written;
        // Five bands: four inks and then the grey band once more as alpha.
        QTest::addRow("%s from cmyk and alpha", extension)
            << extension << "cmyka.tif" << cmyk.bandjoin(grey) << written;
        QTest::addRow("%s from 16-bit rgb", extension)
            << extension << "deep.png"
            << (photo(32, 24).cast(VIPS_FORMAT_USHORT) * 257)
                   .cast(VIPS_FORMAT_USHORT)
                   .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16))
            << written;
        QTest::addRow("%s from grey and alpha", extension)
            << extension << "greyalpha.png" << grey.bandjoin(grey.invert()) << written;
        // The comparison gives a picture of only 0 and 255. It becomes one bit a sample when the
        // test saves it, which is chosen by the name fax.tif.
        QTest::addRow("%s from 1-bit tiff", extension) << extension << "fax.tif" << (grey > 128) << written;
        QTest::addRow("%s from one pixel", extension)
            << extension << "dot.png" << grey.crop(0, 0, 1, 1) << written;
        QTest::addRow("%s from a line 16384 wide", extension)
            << extension << "line.png" << wide
            << (extension == QLatin1String("webp") ? QList<int>{5} : written); // 14 bits a side
        QTest::addRow("%s from a palette", extension)
            << extension << "palette.png" << photo(32, 24) << written;
        QTest::addRow("%s from float tiff", extension) << extension << "float.tif" << floats << refused;
        QTest::addRow("%s from float pfm", extension) << extension << "float.pfm" << floats << written;
    }
    // PNG holds no inks either: CMYK beside an alpha band failed its saver.
    QTest::newRow("png from cmyk and alpha") << "png"
                                             << "cmyka.tif" << cmyk.bandjoin(grey) << written;
    QTest::newRow("png from cmyk tiff") << "png"
                                        << "cmyk.tif" << cmyk << written;
}

/** Whatever comes in, the modern encoders never end the converter on a signal, never print their own
 * chatter, and a picture they cannot take leaves nothing behind. */
void ConverterFormatsTest::takesOddPicturesToModernTargets()
{
    QFETCH(QString, extension);
    QFETCH(QString, name);
    QFETCH(VImage, picture);
    QFETCH(QList<int>, statuses);

    // The file name selects the save options, so fax.tif and palette.png must be spelled as in the
    // data rows. Under another name the picture would be saved with default options and the row
    // would no longer cover its case.
    if (name == "fax.tif")
        savePicture(picture, path(name), VImage::option()->set("bitdepth", 1));
    else if (name == "palette.png")
        savePicture(picture, path(name), VImage::option()->set("palette", true));
    else
        savePicture(picture, path(name));
    const QString out = path("out." + extension);
    const ConverterRun run = runConverter({path(name), "/convert=" + out});
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.errors));
    QVERIFY2(statuses.contains(run.exitCode), qPrintable(QString::number(run.exitCode) + ": " + run.errors));
    // A refusal is checked as closely as a success: one line of error output, no source file
    // positions of the kind encoder libraries print, and no partial output in the folder.
    if (run.exitCode != 0) {
        QCOMPARE(run.errors.count('\n'), 1);
        QVERIFY2(!run.errors.contains(".cc:") && !run.errors.contains(".h:"), qPrintable(run.errors));
        QCOMPARE(entriesOf(m_folder->path()), QStringList({name, "photo.jpg"}));
        return;
    }
    QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors));
    const VImage written = decode(out);
    QCOMPARE(written.width(), picture.width());
    QCOMPARE(written.height(), picture.height());
    // The three entries are photo.jpg from init(), the source and the output.
    QCOMPARE(entriesOf(m_folder->path()).size(), 3);
}

// Compares whole files: a run that takes its quality from the settings file must produce the same
// bytes as a run given that quality by /jpgq. This relies on the encoder giving identical output
// for identical input and quality.
void ConverterFormatsTest::takesDefaultQualityFromIni()
{
    // A copy of the program beside its own I_view32.ini.
    QTemporaryDir programFolder;
    const QString program = copyConverter(programFolder.path());
    savePicture(photo(400, 300), path("big.png"));

    // Truncating matters because the file is rewritten with texts of different length, and the
    // rest of a longer one would otherwise stay behind.
    auto writeIni = [&](const QByteArray &text) {
        QFile ini(programFolder.filePath("I_view32.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    };
    writeIni("[JPEG]\r\nSave Quality=10\r\n");
    QCOMPARE(runConverter({path("big.png"), "/convert=" + path("ini10.jpg")}, RunOptions().using_(program))
                 .exitCode,
             0);
    QCOMPARE(runConverter({path("big.png"), "/jpgq=10", "/convert=" + path("q10.jpg")}).exitCode, 0);
    // Gives the reference for the built-in default of 85, which must apply when the setting is not
    // a number or the settings file cannot be used.
    QCOMPARE(runConverter({path("big.png"), "/jpgq=85", "/convert=" + path("q85.jpg")}).exitCode, 0);
    writeIni("[JPEG]\r\nSave Quality=broken\r\n");
    QCOMPARE(runConverter({path("big.png"), "/convert=" + path("fallback.jpg")}, RunOptions().using_(program))
                 .exitCode,
             0);
    // Over 100 the window presets 100, and the converter takes what the window presets.
    writeIni("[JPEG]\r\nSave Quality=150\r\n");
    QCOMPARE(runConverter({path("big.png"), "/convert=" + path("ini150.jpg")}, RunOptions().using_(program))
                 .exitCode,
             0);
    QCOMPARE(runConverter({path("big.png"), "/jpgq=100", "/convert=" + path("q100.jpg")}).exitCode, 0);

    // Inside this function the lambda hides the test kit's function of the same name, which
    // keepsTheSourcesExifInWebp() uses on a libvips buffer.
    auto bytesOf = [&](const QString &name) {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(bytesOf("ini10.jpg"), bytesOf("q10.jpg"));
    QCOMPARE(bytesOf("fallback.jpg"), bytesOf("q85.jpg"));
    QCOMPARE(bytesOf("ini150.jpg"), bytesOf("q100.jpg"));

    // A settings file that would block (a FIFO) or never end (a device) is passed over.
    const QByteArray ini = QFile::encodeName(programFolder.filePath("I_view32.ini"));
    // The regular file has to go first, because mkfifo() fails on a path that already exists. The
    // same applies to the FIFO before the symbolic link is made.
    QVERIFY(QFile::remove(ini));
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang. That is
    // why the run must be seen to finish, not just to return a good status.
    QCOMPARE(mkfifo(ini.constData(), 0600), 0);
    ConverterRun run =
        runConverter({path("big.png"), "/convert=" + path("fifo.jpg")}, RunOptions().using_(program));
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(QFile::remove(ini));
    // Reading /dev/zero has no end, so a converter that read its settings up to the end of the
    // file would run on or use up memory here.
    QCOMPARE(symlink("/dev/zero", ini.constData()), 0);
    run = runConverter({path("big.png"), "/convert=" + path("endless.jpg")}, RunOptions().using_(program));
    QVERIFY2(run.finished && !run.crashed && run.exitCode == 0, qPrintable(run.errors));
    // Passing over the settings file means the default quality, so both outputs must equal the one
    // written at 85.
    QCOMPARE(bytesOf("fifo.jpg"), bytesOf("q85.jpg"));
    QCOMPARE(bytesOf("endless.jpg"), bytesOf("q85.jpg"));
}

void ConverterFormatsTest::readsEveryAllowedSource_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("variant");
    // Zero marks sources that store the samples unchanged. The others allow for their codec, or in
    // GIF's case for the limited palette.
    QTest::addColumn<double>("tolerance"); // mean difference allowed by the source's own compression

    QTest::newRow("jpeg") << "source.jpg"
                          << "" << 6.0;
    QTest::newRow("png") << "source.png"
                         << "" << 0.0;
    QTest::newRow("gif") << "source.gif"
                         << "" << 12.0;
    QTest::newRow("tiff") << "source.tif"
                          << "" << 0.0;
    QTest::newRow("webp") << "source.webp"
                          << "" << 8.0;
    QTest::newRow("heif") << "source.avif"
                          << "" << 12.0;
    QTest::newRow("jpeg 2000") << "source.jp2"
                               << "" << 6.0;
    QTest::newRow("ppm") << "source.ppm"
                         << "" << 0.0;
    QTest::newRow("bmp") << "source.bmp"
                         << "" << 0.0;
    QTest::newRow("bmp stored top-down") << "source.bmp"
                                         << "top-down" << 0.0;
    // The added alpha is fully opaque, so the colours must come through unchanged however the
    // alpha is treated.
    QTest::newRow("bmp with transparency") << "source.bmp"
                                           << "alpha" << 0.0;
    QTest::newRow("ico") << "source.ico"
                         << "" << 0.0;
    QTest::newRow("pcx") << "source.pcx"
                         << "" << 0.0;
    QTest::newRow("tga, stored bottom-up") << "source.tga"
                                           << "" << 0.0;
    QTest::newRow("png named .dat") << "source.png"
                                    << "renamed" << 0.0;
}

void ConverterFormatsTest::readsEveryAllowedSource()
{
    QFETCH(QString, name);
    QFETCH(QString, variant);
    QFETCH(double, tolerance);

    // An odd size, so BMP rows carry padding.
    const VImage original = photo(63, 47);
    QString source = path(name);
    try {
        // Saving can itself fail where libheif has no encoder. Only the AVIF row is skipped for
        // that; for the other sources the exception is thrown on and fails the test.
        savePicture(variant == "alpha" ? original.bandjoin_const({255}) : original, source);
    } catch (const vips::VError &error) {
        if (name.endsWith(".avif"))
            QSKIP(qPrintable("libheif cannot encode here: " + QString(error.what())));
        throw;
    }
    // Changes only how the rows are stored, not the picture, so the comparison with the original
    // below applies unchanged.
    if (variant == "top-down")
        storeTopDown(source);
    // The content is still PNG, so the converter has to recognise the source by its bytes and not
    // by its extension.
    if (variant == "renamed") {
        QVERIFY(QFile::rename(source, path("source.dat")));
        source = path("source.dat");
    }

    const ConverterRun run = runConverter({source, "/convert=" + path("out.png")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const VImage converted = decode(path("out.png"));
    QCOMPARE(converted.width(), 63);
    QCOMPARE(converted.height(), 47);
    // Only the first three bands are compared, because a source with alpha may give a PNG of four
    // while the original has three.
    const double meanDifference =
        difference(converted.extract_band(0, VImage::option()->set("n", 3)), original);
    // The extra 0.5 leaves room for rounding even where the row allows 0, so a lossless source
    // passes with a mean difference of up to half a level.
    QVERIFY2(meanDifference <= tolerance + 0.5, qPrintable(QString::number(meanDifference)));
}

void ConverterFormatsTest::turnsPicturesForTargetsWithoutOrientation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("turned");

    QTest::newRow("jpg keeps the orientation") << "out.jpg" << false;
    QTest::newRow("ppm") << "out.ppm" << true;
    QTest::newRow("bmp") << "out.bmp" << true;
    QTest::newRow("png") << "out.png" << true;
    QTest::newRow("tif") << "out.tif" << true;
}

void ConverterFormatsTest::turnsPicturesForTargetsWithoutOrientation()
{
    QFETCH(QString, name);
    QFETCH(bool, turned);

    // copy() gives an image of its own to carry the tag, so that metadata is not set on one that
    // may be shared.
    VImage sideways = photo(64, 48).copy();
    sideways.set("orientation", 6); // the camera was turned: show it rotated 90 degrees clockwise
    savePicture(sideways, path("sideways.jpg"), VImage::option()->set("Q", 100));
    const ConverterRun run = runConverter({path("sideways.jpg"), "/convert=" + path(name)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const VImage written = decode(path(name));
    // libvips reports 1 when a file has no orientation, so a target that stores none and one that
    // stores a plain 1 both pass.
    const int orientation = vips_image_get_orientation(written.get_image());
    // JPEG can carry the tag, so its pixels must stay 64 wide and the 6 must survive. Turning the
    // pixels and keeping the tag as well would make viewers rotate the picture twice.
    if (!turned) {
        QCOMPARE(written.width(), 64);
        QCOMPARE(orientation, 6);
        return;
    }
    QCOMPARE(written.width(), 48);
    QCOMPARE(written.height(), 64);
    QCOMPARE(orientation, 1); // no viewer turns it a second time
    // The expected picture comes from the saved JPEG, not from the original photo, so the loss of
    // the first compression is on both sides and the limit of 3 covers only the conversion.
    const VImage upright = decode(path("sideways.jpg")).autorot();
    QVERIFY(difference(written, upright) < 3);
}

void ConverterFormatsTest::keepsMetadata_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exif");
    QTest::addColumn<bool>("xmp");

    QTest::newRow("jpg") << "out.jpg" << true << true;
    QTest::newRow("png") << "out.png" << true << false;
    QTest::newRow("tif") << "out.tif" << false << false; // libvips 8.14 writes no EXIF into TIFF
    QTest::newRow("webp") << "out.webp" << true << true;
}

// A false column means that the item is not checked for that target, not that it must be absent.
// The colour profile is required of each target.
void ConverterFormatsTest::keepsMetadata()
{
    QFETCH(QString, name);
    QFETCH(bool, exif);
    QFETCH(bool, xmp);

    // Converting sRGB to sRGB is there for its side effect of attaching a profile to the picture.
    VImage tagged =
        photo(64, 48).icc_transform("srgb", VImage::option()->set("input_profile", "srgb")).copy();
    tagged.set("exif-ifd0-Artist", "Ada (Ada, ASCII, 4 components, 4 bytes)");
    static const char packet[] = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    // Without a free function libvips neither copies nor releases the bytes, so they must outlive
    // the images that refer to them; static storage ensures that. Subtracting 1 leaves out the
    // terminating zero.
    tagged.set(VIPS_META_XMP_NAME, nullptr, const_cast<char *>(packet), sizeof packet - 1);
    savePicture(tagged, path("tagged.jpg"));
    addIptcCaption(path("tagged.jpg"));
    const ConverterRun run = runConverter({path("tagged.jpg"), "/convert=" + path(name)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const VImage written = decode(path(name));
    QVERIFY(written.get_typeof(VIPS_META_ICC_NAME) != 0);
    if (exif) {
        QVERIFY(written.get_typeof(VIPS_META_EXIF_NAME) != 0);
        // libvips adds the type and length in brackets when it hands out an EXIF string, so only
        // the start can be compared.
        QVERIFY(QString(written.get_string("exif-ifd0-Artist")).startsWith("Ada"));
    }
    if (xmp) {
        QVERIFY(written.get_typeof(VIPS_META_XMP_NAME) != 0);
        size_t length = 0;
        // The pointer belongs to the image, which therefore has to stay in scope until the bytes
        // are copied.
        const void *kept = written.get_blob(VIPS_META_XMP_NAME, &length);
        QVERIFY(QByteArray(static_cast<const char *>(kept), qsizetype(length)).contains("adobe:ns:meta"));
    }
}

void ConverterFormatsTest::addsNoMetadataToWebp_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("profile");

    QTest::newRow("JPEG without metadata") << "bare.jpg" << false;
    QTest::newRow("PNG with a profile alone") << "profiled.png" << true;
}

// A WebP needs the extended layout only when it carries extras. A source without metadata must
// therefore give the simple layout, while one with a profile gives the extended layout, still
// without EXIF.
void ConverterFormatsTest::addsNoMetadataToWebp()
{
    QFETCH(QString, source);
    QFETCH(bool, profile);

    // No EXIF chunk made up of the resolution and an orientation: a bare picture is the bare VP8 stream.
    if (profile)
        savePicture(photo(64, 48).icc_transform("srgb", VImage::option()->set("input_profile", "srgb")),
                    path(source));
    else
        savePicture(photo(64, 48), path(source), VImage::option()->set("strip", true));
    const ConverterRun run = runConverter({path(source), "/convert=" + path("out.webp")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QFile written(path("out.webp"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The first 8 bytes are the RIFF mark and the size. The next 8 are the WEBP mark and the name
    // of the first chunk: VP8X for the extended layout, or VP8 and a space for a bare lossy
    // stream.
    QCOMPARE(bytes.mid(8, 8), profile ? QByteArray("WEBPVP8X") : QByteArray("WEBPVP8 "));
    QVERIFY(!bytes.contains("EXIF"));
    QCOMPARE(decode(path("out.webp")).get_typeof(VIPS_META_ICC_NAME) != 0, profile);
}

namespace {

/** Each chunk of a RIFF WebP by its name (a later one of the same name wins). */
QMap<QByteArray, QByteArray> webpChunks(const QByteArray &webp)
{
    QMap<QByteArray, QByteArray> chunks;
    // The chunks start after the 12-byte file header. The condition asks for a complete 8-byte
    // chunk header, so a short tail ends the walk without reading past the data.
    for (qsizetype at = 12; at + 8 <= webp.size();) {
        const auto length = qsizetype(quint8(webp[at + 4]) | quint8(webp[at + 5]) << 8 |
                                      quint8(webp[at + 6]) << 16 | quint32(quint8(webp[at + 7])) << 24);
        chunks.insert(webp.mid(at, 4), webp.mid(at + 8, length));
        // RIFF pads a chunk of odd length with one byte that its length does not count: a length
        // of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    return chunks;
}

/** The EXIF block a JPEG or PNG file stores, without a JPEG's "Exif\0\0". */
QByteArray storedExif(const QByteArray &file)
{
    // Four bytes must precede the mark, two for the segment marker and two for the length read
    // below.
    if (const qsizetype at = file.indexOf(QByteArray("Exif\0\0", 6));
        file.startsWith("\xff\xd8") && at >= 4) {
        // The length is stored high byte first and includes its own two bytes. Taking off those 2
        // and the 6 of the mark leaves the block itself, so a stored 64 gives 56 bytes.
        const qsizetype length = quint8(file[at - 2]) << 8 | quint8(file[at - 1]);
        return file.mid(at + 6, length - 2 - 6);
    }
    const qsizetype at = file.indexOf("eXIf");
    // Also covers a missing chunk, for which indexOf() returns -1. The result is then empty, and
    // the caller's check of its first bytes fails.
    if (at < 4)
        return {};
    const auto length = qsizetype(quint32(quint8(file[at - 4])) << 24 | quint8(file[at - 3]) << 16 |
                                  quint8(file[at - 2]) << 8 | quint8(file[at - 1]));
    // A PNG chunk's length counts only its data, so the name before it and the checksum after it
    // are both left out.
    return file.mid(at + 4, length);
}

} // namespace

void ConverterFormatsTest::keepsTheSourcesExifInWebp_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("a JPEG photo") << "camera.jpg" << false;
    QTest::newRow("a PNG with transparency") << "layer.png" << true;
}

void ConverterFormatsTest::keepsTheSourcesExifInWebp()
{
    QFETCH(QString, source);
    QFETCH(bool, alpha);
    VImage picture = alpha ? photo(64, 48).bandjoin(200) : photo(64, 48);
    // The six bytes in front are the mark that introduces EXIF in a JPEG. storedExif() strips them
    // again, which is why the stored block is expected to begin with II.
    const QByteArray exif = "Exif" + QByteArray(2, '\0') + exifBlock(1, 2, 300, 300, "camera maker");
    picture = picture.copy();
    // The bytes are not copied, so exif must stay alive and unchanged until savePicture() is done.
    picture.set(VIPS_META_EXIF_NAME, nullptr, const_cast<char *>(exif.constData()), std::size_t(exif.size()));
    savePicture(picture, path(source));
    QFile sourceFile(path(source));
    QVERIFY(sourceFile.open(QIODevice::ReadOnly));
    // The reference is read back from the saved file because the saver may rebuild the block. What
    // counts is that the converter passes on what the file holds, byte for byte.
    const QByteArray stored = storedExif(sourceFile.readAll());
    QVERIFY(stored.startsWith("II*"));

    const ConverterRun run = runConverter({path(source), "/convert=" + path("out.webp")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QFile written(path("out.webp"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QMap<QByteArray, QByteArray> chunks = webpChunks(written.readAll());
    // The block as the source stored it, and the stream libvips' own saver writes of the same picture.
    QCOMPARE(chunks.value("EXIF"), stored);
    const VImage decoded = VImage::new_from_file(qPrintable(path(source)));
    // Quality 85 is spelled out to match the converter, which is run here without /jpgq.
    const QMap<QByteArray, QByteArray> theirs =
        webpChunks(bytesOf(decoded.webpsave_buffer(VImage::option()->set("Q", 85))));
    QCOMPARE(chunks.value("VP8 "), theirs.value("VP8 "));
    QCOMPARE(chunks.value("ALPH"), theirs.value("ALPH"));
    // For a picture without alpha both lookups above give an empty value and agree, so the
    // presence of the chunk needs a check of its own.
    QCOMPARE(chunks.contains("ALPH"), alpha);
    const VImage read = decode(path("out.webp"));
    QCOMPARE(read.has_alpha(), alpha);
    QCOMPARE(read.get_typeof(VIPS_META_EXIF_NAME) != 0, true);
}

void ConverterFormatsTest::flattensTransparencyOntoWhite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bands");

    QTest::newRow("jpg") << "out.jpg" << 3;
    QTest::newRow("ppm") << "out.ppm" << 3;
    QTest::newRow("pgm") << "out.pgm" << 1;
    QTest::newRow("png keeps it") << "out.png" << 4;
    QTest::newRow("tga keeps it") << "out.tga" << 4;
}

void ConverterFormatsTest::flattensTransparencyOntoWhite()
{
    QFETCH(QString, name);
    QFETCH(int, bands);

    // The colours are black and the alpha is 0, so simply dropping the alpha would leave black and
    // only blending onto white gives a light result. The sRGB tag makes libvips take the fourth
    // band as alpha.
    const VImage clear = VImage::black(32, 32, VImage::option()->set("bands", 4))
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    savePicture(clear, path("clear.png"));
    const ConverterRun run = runConverter({path("clear.png"), "/convert=" + path(name)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    const VImage written = decode(path(name));
    QCOMPARE(written.bands(), bands);
    // Targets with alpha must stay fully clear. The others must be white, with a limit of 250
    // instead of 255 to leave room for lossy compression.
    if (bands == 4)
        QCOMPARE(written.extract_band(3).max(), 0.0);
    else
        QVERIFY(written.min() > 250);
}

void ConverterFormatsTest::writesFirstFrameWhereOnlyOneFits()
{
    // Two pages of one TIFF: dark above, light below.
    const VImage pages = VImage::black(40, 30).bandjoin_const({0, 0}).insert(
        (VImage::black(40, 30) + 255).bandjoin_const({255, 255}), 0, 30,
        VImage::option()->set("expand", true));
    VImage paged =
        pages.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The picture is 60 rows high; a page height of 30 makes the TIFF saver split it into two
    // pages.
    paged.set(VIPS_META_PAGE_HEIGHT, 30);
    savePicture(paged, path("pages.tif"));

    // A PNG holds one frame: the first is written, and the status says that the others are not.
    const ConverterRun run = runConverter({path("pages.tif"), "/convert=" + path("first.png")});
    // Status 6 means that a file was written but not all of the source fitted. The message has to
    // name the source, the number of frames and the target format.
    QVERIFY2(run.exitCode == 6 && run.errors.count('\n') == 1 &&
                 run.errors.contains(path("pages.tif") + ": only the first of 2 frames fits png"),
             qPrintable(run.errors));
    const VImage first = decode(path("first.png"));
    QCOMPARE(first.width(), 40);
    QCOMPARE(first.height(), 30);
    // The second page is white, so a maximum of 0 proves that nothing of it got into the output.
    QCOMPARE(first.max(), 0.0);
}

void ConverterFormatsTest::writesTgaThatReadsBackExactly()
{
    // Every row with its own alpha, so both a flip and a lost alpha show.
    const VImage alpha = VImage::black(63, 47).cast(VIPS_FORMAT_UCHAR) + VImage::xyz(63, 47)[1] * 5;
    // Row y has the alpha y * 5, from 0 at the top to 46 * 5 = 230 at the bottom, which fits eight
    // bits.
    const VImage original = photo(63, 47).bandjoin(alpha.cast(VIPS_FORMAT_UCHAR));
    savePicture(original, path("source.png"));

    const ConverterRun written = runConverter({path("source.png"), "/convert=" + path("out.tga")});
    QVERIFY2(written.exitCode == 0, qPrintable(written.errors));
    // Stored from the top, with 8 bits of alpha: the header must say both, as other readers go by it.
    QCOMPARE(leadingBytes(path("out.tga"), 18).at(17), char(0x28));
    const ConverterRun readBack = runConverter({path("out.tga"), "/convert=" + path("back.png")});
    QVERIFY2(readBack.exitCode == 0, qPrintable(readBack.errors));
    // PNG and TGA both keep the samples unchanged here, so the round trip must be exact in all
    // four bands.
    QCOMPARE(difference(decode(path("back.png")), original), 0.0);
}

void ConverterFormatsTest::saysWhenAPictureSequenceIsLeftOut()
{
    // A still AVIF whose brands announce a picture sequence beside it, as phones write: the decoders here
    // read the still alone, so the caller must learn that more was there.
    savePicture(photo(64, 48), path("source.png"));
    // The converter makes its own sample, so the test is skipped where AVIF cannot be written.
    const ConverterRun still = runConverter({path("source.png"), "/convert=" + path("still.avif")});
    if (still.exitCode != 0)
        QSKIP(qPrintable("no AVIF encoder here: " + still.errors));
    QFile file(path("still.avif"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray avif = file.readAll();
    // Confirms the layout before it is patched: the box name at byte 4 and the main brand at byte
    // 8.
    QCOMPARE(avif.mid(4, 8), QByteArray("ftypavif"));
    avif.replace(8, 4, "avis");
    // The compatible brands start at byte 16, behind the main brand and a 4-byte version. Three
    // brands of four letters replace twelve bytes with twelve, so the box size and the offsets
    // stored later in the file stay valid.
    avif.replace(16, 12, "mif1avismsf1");
    QVERIFY(file.seek(0) && file.write(avif) == avif.size());
    // Closing flushes what QFile still buffers, so that the converter, a separate process, sees
    // the patched brands.
    file.close();

    const ConverterRun run = runConverter({path("still.avif"), "/convert=" + path("still.png")});
    // The still is written all the same, with the status also used when only the first of several
    // frames fits.
    QCOMPARE(run.exitCode, 6);
    QVERIFY2(run.errors.contains("only the still picture of a picture sequence fits png") &&
                 run.errors.count('\n') == 1,
             qPrintable(run.errors));
    QCOMPARE(decode(path("still.png")).width(), 64);
}

// Runs the tests without a GUI application, so no display is needed. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ConverterFormatsTest)
#include "tst_converter_formats.moc"
