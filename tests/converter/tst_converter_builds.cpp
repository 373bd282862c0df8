// The two builds of the converter: which one serves a conversion, and that a caller cannot tell them apart.
#include "builds/builds.h"
#include "convertertestkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace iview::test;
using vips::VImage;

// Lets the enum be a column of test data; it stands at global scope because the template it
// specialises lives there.
Q_DECLARE_METATYPE(iview::Target)

namespace {

// Pads with zeros up to size and never cuts: the literal "II*\0" converts as a C string to three
// bytes, and a size of 4 gives the zero back.
QByteArray withLength(QByteArray start, int size = 128)
{
    start.resize(std::max<qsizetype>(size, start.size()), '\0');
    return start;
}

/** A HEIF file's leading `ftyp` box with these brands, the first being the major one. */
QByteArray ftyp(const QList<QByteArray> &brands)
{
    // The length is given because a literal that begins with zeros would convert to nothing.
    QByteArray box("\0\0\0\0ftyp", 8);
    box += brands.first() + QByteArray(4, '\0');
    for (const QByteArray &brand : brands.mid(1))
        box += brand;
    // The box's length, big-endian in its first four bytes: three brands give 8 + 8 + 2 * 4 = 24.
    // It is set before the padding, so the zeros that follow lie outside the box; one byte is
    // enough below 256.
    box[3] = char(box.size());
    return withLength(box);
}

// This path and the next come straight from BATCHCONV_BIN_DIR, not from converterPath(), so
// IVIEW_CONVERTER cannot change which two programs are compared.
QString companionPath()
{
    return qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32-full";
}

QString fastPath()
{
    return qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe";
}

// An unreadable file and an empty one both come back empty, so a caller that compares contents has
// to rule that out first.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Runs the program that callers start, its companion, and a copy that has no companion beside it.
// What the fast build cannot do itself is handed over, so the lonely copy shows which build did
// the work: such a conversion fails there. The choice is also tested directly, as a function of a
// file's first bytes and the target.
class ConverterBuildsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decidesWhichBuildServes_data();
    void decidesWhichBuildServes();
    void crossesBetweenBuilds_data();
    void crossesBetweenBuilds();
    void failsAlikeOnBothBuilds_data();
    void failsAlikeOnBothBuilds();
    void givesOnePictureOfInksOnBothBuilds_data();
    void givesOnePictureOfInksOnBothBuilds();
    void failsTheSameWayEveryTime();
    void retriesInTheCompanionWhatTheFastBuildCannotDecode();
    void reportsAMissingCompanion();

private:
    // Outlives the single data rows, so a source picture is made once and reused by later rows
    // that name it.
    QTemporaryDir m_sources;
    QTemporaryDir m_lonely; // the fast build without its companion
    QString m_lonelyProgram;
};

void ConverterBuildsTest::initTestCase()
{
    startVips();
    QVERIFY2(QFile::exists(fastPath()), qPrintable(fastPath()));
    QVERIFY2(QFile::exists(companionPath()), qPrintable(companionPath()));
    m_lonelyProgram = m_lonely.filePath("i_view32.exe");
    QVERIFY(QFile::copy(fastPath(), m_lonelyProgram));
    const QDir bin(qEnvironmentVariable("BATCHCONV_BIN_DIR"));
    // Without the library it links the copy could not start, and its failures would say nothing
    // about the companion.
    for (const QString &library : bin.entryList({"libvips-cpp.so*"}, QDir::Files))
        QVERIFY(QFile::copy(bin.filePath(library), m_lonely.filePath(library)));
}

// Each row pairs the first bytes of a file with a target. Bytes that are no known picture still
// count as served when the fast build can write the target, since it can refuse them itself.
void ConverterBuildsTest::decidesWhichBuildServes_data()
{
    using iview::Target;
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<Target>("target");
    QTest::addColumn<bool>("fast");

    const QByteArray jpeg = withLength("\xFF\xD8\xFF\xE0"), png = withLength("\x89PNG\r\n\x1A\n");
    const QByteArray avif = ftyp({"avif", "mif1", "miaf"}), heic = ftyp({"heic", "mif1", "heic"});
    QTest::newRow("jpeg to png") << jpeg << Target::Png << true;
    QTest::newRow("png to jpeg") << png << Target::Jpeg << true;
    QTest::newRow("tiff to gif") << withLength("II*\0", 4) << Target::Gif << true;
    QTest::newRow("webp to raw") << withLength("RIFF\0\0\0\0WEBPVP8 ") << Target::Raw << true;
    QTest::newRow("gif to tiff") << withLength("GIF89a") << Target::Tiff << true;
    QTest::newRow("avif to png") << avif << Target::Png << true;
    QTest::newRow("avif under a general brand") << ftyp({"mif1", "miaf", "avif"}) << Target::Png << true;
    QTest::newRow("avif sequence") << ftyp({"avis", "msf1", "avif"}) << Target::Png << true;
    QTest::newRow("heic to png") << heic << Target::Png << false;
    QTest::newRow("heif naming both codings") << ftyp({"mif1", "avif", "heic"}) << Target::Png << false;
    QTest::newRow("heif naming no coding") << ftyp({"mif1", "miaf"}) << Target::Png << false;
    QTest::newRow("ftyp box shorter than its brands") << [&] {
        QByteArray head = ftyp({"mif1", "miaf", "avif"});
        // A length of 20 ends the box after 8 + 8 + 4 bytes, just behind miaf. The avif brand at
        // offset 20 then lies outside, and the box names no coding.
        head[3] = 20;
        return head;
    }() << Target::Png << false;
    QTest::newRow("jpeg 2000 to png")
        << withLength(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)) << Target::Png << false;
    QTest::newRow("ppm to png") << withLength("P6\n1 1\n255\n") << Target::Png << false;
    QTest::newRow("bmp to png") << withLength(QByteArray("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28", 15)) << Target::Png
                                << false;
    QTest::newRow("jpeg to bmp") << jpeg << Target::Bmp << false;
    QTest::newRow("jpeg to ico") << jpeg << Target::Ico << false;
    QTest::newRow("jpeg to ppm") << jpeg << Target::Ppm << false;
    QTest::newRow("jpeg to pbm") << jpeg << Target::Pbm << false;
    QTest::newRow("jpeg to jp2") << jpeg << Target::Jp2 << false;
    QTest::newRow("jpeg to webp") << jpeg << Target::Webp << true;
    QTest::newRow("png to avif") << png << Target::Avif << true;
    QTest::newRow("jpeg to jxl: no encoder in the single library") << jpeg << Target::Jxl << false;
    QTest::newRow("bmp to webp") << withLength(QByteArray("BM\0\0\0\0\0\0\0\0\0\0\0\0\x28", 15))
                                 << Target::Webp << false;
    QTest::newRow("not a picture stays to be refused") << withLength("hello") << Target::Png << true;
    QTest::newRow("empty stays to be refused") << QByteArray() << Target::Jpeg << true;
    QTest::newRow("not a picture to bmp") << withLength("hello") << Target::Bmp << false;
}

// No converter runs here: the decision function is called in the test process with the bytes
// themselves.
void ConverterBuildsTest::decidesWhichBuildServes()
{
    QFETCH(QByteArray, head);
    QFETCH(iview::Target, target);
    QFETCH(bool, fast);
    QCOMPARE(iview::fastBuildServes(reinterpret_cast<const unsigned char *>(head.constData()),
                                    std::size_t(head.size()), target),
             fast);
}

void ConverterBuildsTest::crossesBetweenBuilds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("fast");

    const QStringList fastSources = {"jpg", "png", "gif", "tif", "webp", "avif"};
    const QStringList companionSources = {"heic", "jp2", "ppm", "bmp", "ico", "pcx", "tga"};
    const QStringList fastTargets = {"jpg", "png", "gif", "tif", "webp", "avif"};
    const QStringList companionTargets = {"ppm", "jp2", "bmp", "jxl"};
    // 13 sources by 10 targets give 130 rows, of which 6 by 6, or 36, stay in the fast build; one
    // side outside its lists is enough to need the companion.
    for (const QString &source : fastSources + companionSources)
        for (const QString &target : fastTargets + companionTargets)
            QTest::addRow("%s to %s", qPrintable(source), qPrintable(target))
                << source << target << (fastSources.contains(source) && fastTargets.contains(target));
}

// Converts one source with three programs. The fast build and the companion must agree on the
// picture; the lonely copy then proves whether the fast build did it without help.
void ConverterBuildsTest::crossesBetweenBuilds()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, fast);

    // An odd size, so BMP rows carry padding.
    const QString input = m_sources.filePath("source." + source);
    if (!QFile::exists(input)) {
        try {
            savePicture(photo(63, 47), input);
        } catch (const vips::VError &error) {
            // A libvips that cannot write the source format skips the row, as that says nothing
            // about the converter.
            QSKIP(qPrintable("cannot make a ." + source + " here: " + QString(error.what())));
        }
    }
    QTemporaryDir out;
    const QStringList quality = target == "jpg" ? QStringList{"/jpgq=70"} : QStringList{};
    const auto convert = [&](const QString &program, const QString &name) {
        return runConverter(QStringList{input} + quality + QStringList{"/convert=" + out.filePath(name)},
                            RunOptions().using_(program));
    };

    const ConverterRun asCalled = convert(fastPath(), "called." + target);
    QVERIFY2(asCalled.exitCode == 0 && asCalled.errors.isEmpty(), qPrintable(asCalled.errors));
    const ConverterRun companion = convert(companionPath(), "companion." + target);
    QVERIFY2(companion.exitCode == 0, qPrintable(companion.errors));

    // The companion is the same program on the same arguments: it writes the same bytes, but for the time
    // that a PPM header carries.
    const QByteArray called = contentOf(out.filePath("called." + target));
    // Checked first, since two unreadable files would compare equal below.
    QVERIFY(!called.isEmpty());
    if (!fast && target != "ppm")
        QVERIFY(called == contentOf(out.filePath("companion." + target)));
    const VImage a = decode(out.filePath("called." + target)),
                 b = decode(out.filePath("companion." + target));
    // libvips arithmetic enlarges the smaller picture and repeats a single band, so a mismatch in
    // shape has to be caught before difference is called.
    QCOMPARE(a.width(), b.width());
    QCOMPARE(a.height(), b.height());
    QCOMPARE(a.bands(), b.bands());
    // Another release of the codecs rounds and quantizes a little differently, lossy encoders more.
    const double allowed = target == "gif" ? 8.0 : target == "webp" || target == "avif" ? 3.0 : 1.0;
    QVERIFY2(difference(a, b) <= allowed, qPrintable(QString::number(difference(a, b))));

    // Without its companion the fast build still serves what it serves, and only that.
    const ConverterRun lonely = convert(m_lonelyProgram, "lonely." + target);
    // The status tells the causes apart: 1 is the missing companion, where a source that cannot be
    // read gives 4 in the other tests.
    QCOMPARE(lonely.exitCode, fast ? 0 : 1);
    if (!fast)
        QVERIFY2(lonely.errors.contains("cannot start the companion converter"), qPrintable(lonely.errors));
}

// An empty name stands for a file that is not there. The targets vary so that failures are met on
// conversions of the fast build and on those it hands over.
void ConverterBuildsTest::failsAlikeOnBothBuilds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a picture is made for the name
    QTest::addColumn<int>("cut");            // bytes kept of the picture; 0: all
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<int>("status");

    QTest::newRow("missing") << "" << QByteArray() << 0 << "png"
                             << "" << 4;
    QTest::newRow("missing to bmp") << "" << QByteArray() << 0 << "bmp"
                                    << "" << 4;
    QTest::newRow("not a picture") << "notes.jpg" << QByteArray("hello, world") << 0 << "png"
                                   << "" << 4;
    QTest::newRow("not a picture to ppm") << "notes.jpg" << QByteArray("hello, world") << 0 << "ppm"
                                          << "" << 4;
    // The generated picture has 64 * 48 = 3072 pixels, well above the 100 allowed.
    QTest::newRow("png over the pixel cap") << "big.png" << QByteArray() << 0 << "jpg"
                                            << "IVIEW_MAX_PIXELS=100" << 4;
    QTest::newRow("bmp over the pixel cap") << "big.bmp" << QByteArray() << 0 << "png"
                                            << "IVIEW_MAX_PIXELS=100" << 4;
    QTest::newRow("truncated png") << "cut.png" << QByteArray() << 400 << "jpg"
                                   << "" << 4;
    QTest::newRow("truncated jpeg") << "cut.jpg" << QByteArray() << 400 << "png"
                                    << "" << 4;
    QTest::newRow("refused target") << "photo.png" << QByteArray() << 0 << "emf"
                                    << "" << 3;
}

// Fails the same conversion on each build and compares what a caller sees: the status, the message
// and the absent destination.
void ConverterBuildsTest::failsAlikeOnBothBuilds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, cut);
    QFETCH(QString, target);
    QFETCH(QString, environment);
    QFETCH(int, status);

    QTemporaryDir folder;
    const QString input = folder.filePath(name.isEmpty() ? "absent.png" : name);
    if (!content.isEmpty()) {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    } else if (!name.isEmpty()) {
        savePicture(photo(64, 48), input);
        // The signature survives the cut, so the file is still recognised by its first bytes.
        if (cut)
            QVERIFY(QFile::resize(input, cut));
    }
    const QString destination = folder.filePath("out." + target);
    RunOptions options;
    if (!environment.isEmpty())
        options.with(environment);

    // Each call works on a copy of the options, since using_ changes the object it is called on.
    const ConverterRun asCalled =
        runConverter({input, "/convert=" + destination}, RunOptions(options).using_(fastPath()));
    const ConverterRun companion =
        runConverter({input, "/convert=" + destination}, RunOptions(options).using_(companionPath()));
    QCOMPARE(asCalled.exitCode, status);
    QCOMPARE(companion.exitCode, status);
    // Equal texts mean that the message cannot give away which build failed.
    QCOMPARE(asCalled.errors, companion.errors);
    QCOMPARE(asCalled.errors.count('\n'), 1);
    QVERIFY(!QFile::exists(destination));
}

void ConverterBuildsTest::givesOnePictureOfInksOnBothBuilds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    for (const char *source : {"cmyk.tif", "cmyk.jpg"})
        for (const char *target : {"png", "jpg", "tif", "gif", "webp", "avif", "ppm", "bmp"})
            QTest::addRow("%s to %s", source, target) << source << target;
}

void ConverterBuildsTest::givesOnePictureOfInksOnBothBuilds()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    const QString input = m_sources.filePath(source);
    if (!QFile::exists(input)) {
        const VImage rgb = photo(63, 47);
        // Half of the red ramp serves as the fourth ink. The product is floating point, so the
        // bands are cast back to bytes, and the tag makes the writer store them as CMYK rather
        // than as RGB with alpha.
        rgb.bandjoin(rgb[0] * 0.5)
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
            .write_to_file(QFile::encodeName(input).constData());
    }
    QTemporaryDir out;
    const auto convert = [&](const QString &program, const QString &name) {
        return runConverter({input, "/convert=" + out.filePath(name)}, RunOptions().using_(program));
    };
    const ConverterRun asCalled = convert(fastPath(), "called." + target);
    const ConverterRun companion = convert(companionPath(), "companion." + target);
    QCOMPARE(asCalled.exitCode, companion.exitCode);
    // Status 6 passes too, provided both programs give it; a destination must exist even then, as
    // it is decoded below.
    QVERIFY2(asCalled.exitCode == 0 || asCalled.exitCode == 6, qPrintable(asCalled.errors));
    // One build serves pictures of inks: the same pixels, at the same depth, whichever program was called.
    const VImage a = decode(out.filePath("called." + target)),
                 b = decode(out.filePath("companion." + target));
    // difference casts both pictures to float, so a change of depth alone might not show in it;
    // bands and format are compared first.
    QCOMPARE(a.bands(), b.bands());
    QCOMPARE(a.format(), b.format());
    QCOMPARE(difference(a, b), 0.0);
    QCOMPARE((a - b).abs().max(), 0.0);
}

void ConverterBuildsTest::failsTheSameWayEveryTime()
{
    // A picture cut short fails while the decoder's workers are busy with it. With a worker per core of a
    // large machine they raced the pool's stop: now and then libvips aborted the converter on its own
    // assertion, or the cut showed as a warning with other words.
    QTemporaryDir folder;
    const QString input = folder.filePath("cut.png");
    savePicture(photo(64, 48), input);
    QVERIFY(QFile::resize(input, 400));
    const QString destination = folder.filePath("out.jpg");
    QString firstErrors;
    for (int run = 0; run < 150; ++run) {
        const ConverterRun cut =
            runConverter({input, "/convert=" + destination}, RunOptions().using_(fastPath()));
        // Comes before the status check, so that a hang or crash is reported with the number of
        // its run.
        QVERIFY2(cut.finished && !cut.crashed, qPrintable(QString("run %1: %2").arg(run).arg(cut.errors)));
        QCOMPARE(cut.exitCode, 4);
        if (run == 0)
            firstErrors = cut.errors;
        QCOMPARE(cut.errors, firstErrors);
    }
    QVERIFY(!QFile::exists(destination));
}

void ConverterBuildsTest::retriesInTheCompanionWhatTheFastBuildCannotDecode()
{
    // A TIFF kind that the single library's libtiff has no codec for.
    const QString input = m_sources.filePath("zstd.tif");
    photo(64, 48).tiffsave(QFile::encodeName(input).constData(),
                           VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_ZSTD));
    const QString destination = m_lonely.filePath("zstd.png");

    // The lonely copy goes first, as both runs share one destination and this one has to leave it
    // absent.
    const ConverterRun lonely =
        runConverter({input, "/convert=" + destination}, RunOptions().using_(m_lonelyProgram));
    // 4 and a message about the codec, not the 1 of a missing companion: when the retry has no
    // companion to go to, the decoding failure is what gets reported.
    QCOMPARE(lonely.exitCode, 4);
    QVERIFY2(lonely.errors.contains("ZSTD"), qPrintable(lonely.errors));
    QVERIFY(!QFile::exists(destination));

    const ConverterRun asCalled =
        runConverter({input, "/convert=" + destination}, RunOptions().using_(fastPath()));
    QVERIFY2(asCalled.exitCode == 0 && asCalled.errors.isEmpty(), qPrintable(asCalled.errors));
    QCOMPARE(decode(destination).width(), 64);
}

// PPM lies outside the fast build's sources, so the companion is needed from the start and there
// is no decoding failure to report instead.
void ConverterBuildsTest::reportsAMissingCompanion()
{
    const QString input = m_sources.filePath("alone.ppm");
    savePicture(photo(8, 8), input);
    const ConverterRun run = runConverter({input, "/convert=" + m_lonely.filePath("alone.png")},
                                          RunOptions().using_(m_lonelyProgram));
    QCOMPARE(run.exitCode, 1);
    // The whole text is compared: the program's name, the path tried beside the program itself,
    // and the system's reason.
    QCOMPARE(run.errors, "i_view32.exe: " + m_lonely.filePath("i_view32-full") +
                             ": cannot start the companion converter: No such file or directory\n");
    QVERIFY(!QFile::exists(m_lonely.filePath("alone.png")));
}

// Sets up a QCoreApplication without a GUI; the served converter takes it as its parent.
QTEST_GUILESS_MAIN(ConverterBuildsTest)
#include "tst_converter_builds.moc"
