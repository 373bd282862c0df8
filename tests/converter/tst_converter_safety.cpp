// i_view32.exe refuses what it must not read, never leaves a partial or temporary file, and replaces DEST
// only when the new picture is complete.
#include "convertertestkit.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace iview::test;
using batchconv::test::writeFile;
using vips::VImage;

namespace {

// Gives an empty array both for an empty file and for one that can't be opened. The checks that
// DEST still holds its old text compare with a non-empty string, so a missing DEST fails them too.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask keeps the nine permission bits together with setuid, setgid and sticky, and drops the
// file type. A failed stat gives 0, which none of the modes expected below equals unless the umask
// blocks every bit of 0666.
unsigned modeOf(const QString &path)
{
    struct stat info
    {
    };
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// Each private slot is a test that Qt Test runs in this order: initTestCase() once, then for every
// test its _data() function if there is one, and init() before each row. The tests run the
// converter as a separate process and judge it by its exit code, its error text and what is left
// in the destination folder. Status 2 stands for a bad command line, 3 for an unsupported target,
// 4 for a refused source and 5 for a destination that could not be written.
class ConverterSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refusesBadSources_data();
    void refusesBadSources();
    void capsPixelsByEnvironment_data();
    void capsPixelsByEnvironment();
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void printsHelp();
    void acceptsTailAsOneArgument();
    void handlesAwkwardNames_data();
    void handlesAwkwardNames();
    void writesRelativeDestinationIntoWorkingFolder();
    void convertsFileOntoItself_data();
    void convertsFileOntoItself();
    void replacesDestinationKeepingItsPermissions();
    void givesDestinationSourceModificationTime();
    void reportsUnwritableDestinations_data();
    void reportsUnwritableDestinations();
    void survivesFullDisk_data();
    void survivesFullDisk();
    void failedWritesNeverConvert_data();
    void failedWritesNeverConvert();
    void syncsOnlyWhatDependsOnIt_data();
    void syncsOnlyWhatDependsOnIt();
    void removesTemporaryFileWhenInterrupted();
    void removesTemporaryFileWhenAnEncoderDies_data();
    void removesTemporaryFileWhenAnEncoderDies();

private:
    // The source folder is shared by every test, so a test that replaces or re-dates a picture
    // first copies it to destination() and works on the copy.
    QString source(const QString &name) const { return m_sources.filePath(name); }
    // Valid only once init() has run. The _data() functions run before init(), so their rows carry
    // bare names and the test functions turn them into paths.
    QString destination(const QString &name) const { return m_folder->filePath(name); }

    QTemporaryDir m_sources;                 // pictures made once for the whole test
    std::unique_ptr<QTemporaryDir> m_folder; // each test's destination folder, empty at the start
};

void ConverterSafetyTest::initTestCase()
{
    startVips();
    // A failure here makes Qt Test skip all the tests, which is clearer than each of them failing
    // because there is nothing to start.
    QVERIFY2(QFile::exists(converterPath()), qPrintable(converterPath()));

    savePicture(photo(64, 48), source("photo.jpg"));
    savePicture(photo(64, 48), source("photo.bmp"));
    savePicture(photo(600, 400), source("large.jpg"));
    savePicture(photo(600, 400), source("large.png"));
    savePicture(photo(240, 160), source("medium.png"));
    // Colours that fit a GIF's table, which the converter writes itself.
    savePicture(((photo(240, 160) / 64).floor() * 85).cast(VIPS_FORMAT_UCHAR), source("few-colours.png"));

    // Broken and hostile files.
    const QByteArray jpeg = contentOf(source("large.jpg"));
    // Half of a real JPEG keeps its valid start, so it is recognised by its content and goes wrong
    // only while the pixels are decoded. That is why its row expects "cannot decode" and not "not
    // a picture".
    writeFile(source("truncated.jpg"), jpeg.left(jpeg.size() / 2));
    const QByteArray png = contentOf(source("large.png"));
    writeFile(source("truncated.png"), png.left(png.size() / 2));
    writeFile(source("empty.jpg"), {});
    QByteArray junk(200, '\0');
    // Bytes 0 to 199 in order. The values repeat exactly on each run, so the parsers meet the same
    // nonsense every time.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>(i);
    // The genuine eight-byte PNG signature, so the file passes for a PNG until its first chunk is
    // read. That chunk claims a length of 0x00010203, or 66051 bytes, in a file of 208.
    writeFile(source("junk.png"), "\x89PNG\r\n\x1A\n" + junk);
    // The length 4 is given because the header ends in a NUL byte, which a plain string literal
    // would lose. The four bytes after it are 0, 1, 2, 3, read as a little-endian directory offset
    // of 0x03020100, far beyond the file's 204 bytes.
    writeFile(source("junk.tif"), QByteArray("II*\0", 4) + junk);
    writeFile(source("text.jpg"), "Just some words, not a picture.\n");
    // The next three files are valid input for SVG, ImageMagick's MVG and PostScript interpreters,
    // hidden behind picture extensions. A converter that let a library pick its reader by content
    // could end up running them.
    writeFile(source("drawing.jpg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
                                     "<rect width=\"64\" height=\"48\" fill=\"red\"/></svg>\n");
    writeFile(source("drawing.bmp"),
              "push graphic-context\nviewbox 0 0 64 48\nfill red\nrectangle 0,0 64,48\n"
              "pop graphic-context\n");
    writeFile(source("script.jpg"), "%!PS-Adobe-3.0\n0 0 moveto 64 48 lineto stroke showpage\n");
    QVERIFY(QDir().mkdir(source("folder.jpg")));
    // Opening a fifo for reading normally blocks until something opens it for writing, and nothing
    // here does. A converter that opened it before checking the file type would hang, which the
    // test sees as a run that didn't finish.
    QCOMPARE(mkfifo(QFile::encodeName(source("fifo.jpg")).constData(), 0600), 0);
    // 400 megapixels that deflate to a few hundred kilobytes.
    VImage::black(20000, 20000)
        .pngsave(QFile::encodeName(source("bomb.png")).constData(), VImage::option()->set("compression", 9));
    // Shows that the file itself is small, so its refusal can only come from the pixel count,
    // 20000 x 20000 = 400,000,000, and not from a limit on file size.
    QVERIFY(QFileInfo(source("bomb.png")).size() < 1000 * 1000);
}

void ConverterSafetyTest::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its folder and
    // contents. Nothing a row leaves behind can reach the next one.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void ConverterSafetyTest::refusesBadSources_data()
{
    // The reason is a part of the expected message, not the whole of it, as the message also has
    // to name the source.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("truncated jpeg") << "truncated.jpg"
                                    << "cannot decode";
    QTest::newRow("truncated png") << "truncated.png"
                                   << "cannot decode";
    QTest::newRow("png signature over junk") << "junk.png"
                                             << "cannot read the PNG";
    QTest::newRow("tiff signature over junk") << "junk.tif"
                                              << "cannot read the TIFF";
    QTest::newRow("zero bytes") << "empty.jpg"
                                << "empty";
    QTest::newRow("text named .jpg") << "text.jpg"
                                     << "not a picture";
    QTest::newRow("svg named .jpg") << "drawing.jpg"
                                    << "not a picture";
    QTest::newRow("mvg named .bmp") << "drawing.bmp"
                                    << "not a picture";
    QTest::newRow("postscript named .jpg") << "script.jpg"
                                           << "not a picture";
    QTest::newRow("decompression bomb") << "bomb.png"
                                        << "too large";
    QTest::newRow("folder") << "folder.jpg"
                            << "folder";
    QTest::newRow("fifo") << "fifo.jpg"
                          << "not a regular file";
    QTest::newRow("missing") << "missing.jpg"
                             << "no such file";
}

void ConverterSafetyTest::refusesBadSources()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    // A native and a magick target: the second loads ImageMagick, which must not get to see these files.
    for (const char *target : {"out.png", "out.bmp"}) {
        // Both runs share one destination folder, so the check for an empty folder at the end of
        // the first pass also guarantees a clean start for the second.
        const ConverterRun run = runConverter({source(name), "/convert=" + destination(target)});
        // Checked before the exit code, since the code of a process that hung or was killed by a
        // signal says nothing about a refusal.
        QVERIFY2(run.finished && !run.crashed, qPrintable(target));
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.errors.contains(source(name)) && run.errors.contains(reason), qPrintable(run.errors));
        // One newline means one line of error: messages that a decoding library prints by itself
        // must not reach the user next to the converter's own.
        QCOMPARE(run.errors.count('\n'), 1);
        QCOMPARE(entriesOf(m_folder->path()), QStringList());
    }
}

void ConverterSafetyTest::capsPixelsByEnvironment_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<QString>("target");
    // Status 4 means that the source exceeds the cap, 5 that the source is accepted but the
    // target's encoder may not take it, and 0 that the picture is converted.
    QTest::addColumn<int>("status");

    // photo.jpg and photo.bmp have 64 x 48 = 3072 pixels.
    QTest::newRow("one pixel under, as a count") << "photo.jpg"
                                                 << "3071"
                                                 << "png" << 4;
    // The cap may be a plain count or WIDTHxHEIGHT. 64x48 makes 3072, equal to the picture's
    // pixels, and equality is still allowed.
    QTest::newRow("exactly the size") << "photo.jpg"
                                      << "64x48"
                                      << "png" << 0;
    // 63 x 48 = 3024, which is below the picture's 3072 pixels. The source is refused although its
    // height fits, and BMP input is held to the same cap as JPEG.
    QTest::newRow("a bmp over, as a size") << "photo.bmp"
                                           << "63x48"
                                           << "png" << 4;
    // The encoders that hold the whole picture take a part of the cap: a quarter, a fifth and a sixth.
    // Over it, DEST is what cannot be written.
    for (const auto &[target, share] : {std::pair{"webp", 4}, {"avif", 5}, {"jxl", 6}}) {
        // For webp the share is 4, so a cap of 3072 * 4 = 12288 leaves exactly 3072 pixels and
        // passes.
        QTest::addRow("%s at its part of the cap", target)
            << "photo.jpg" << QString::number(3072 * share) << target << 0;
        // For webp the cap is 12287, a quarter of which is 3071.75, just too little for 3072
        // pixels. The whole cap is still far above the source, so the status is 5 and not 4.
        QTest::addRow("%s one pixel over its part", target)
            << "photo.jpg" << QString::number(3072 * share - 1) << target << 5;
    }
    QTest::newRow("png under a cap that refuses jxl") << "photo.jpg"
                                                      << "61439"
                                                      << "png" << 0;
}

void ConverterSafetyTest::capsPixelsByEnvironment()
{
    QFETCH(QString, name);
    QFETCH(QString, cap);
    QFETCH(QString, target);
    QFETCH(int, status);
    const ConverterRun run = runConverter({source(name), "/convert=" + destination("a." + target)},
                                          RunOptions().with("IVIEW_MAX_PIXELS=" + cap));
    QCOMPARE(run.exitCode, status);
    if (status == 0)
        return;
    // The message must name the variable, so that the user learns which setting refused the
    // picture. This holds for a refused source and for a refused target alike.
    QVERIFY2(run.errors.contains("IVIEW_MAX_PIXELS") && run.errors.count('\n') == 1, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList());
}

void ConverterSafetyTest::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    // A relative destination: the test runs the converter inside the destination folder, so a file
    // written by mistake would turn up where the test looks.
    const QString out = "/convert=out.jpg";
    QTest::newRow("no arguments") << QStringList() << 2;
    QTest::newRow("no /convert=") << QStringList({"SRC"}) << 2;
    QTest::newRow("empty /convert=") << QStringList({"SRC", "/convert="}) << 2;
    QTest::newRow("two /convert=") << QStringList({"SRC", out, "/convert=other.jpg"}) << 2;
    QTest::newRow("missing quality") << QStringList({"SRC", "/jpgq=", out}) << 2;
    QTest::newRow("quality not a number") << QStringList({"SRC", "/jpgq=good", out}) << 2;
    // This row and the next lie just outside the two ends of the quality range and must be
    // refused, not clamped to the nearest valid value.
    QTest::newRow("quality 0") << QStringList({"SRC", "/jpgq=0", out}) << 2;
    QTest::newRow("quality 101") << QStringList({"SRC", "/jpgq=101", out}) << 2;
    QTest::newRow("unsupported target") << QStringList({"SRC", "/convert=out.emf"}) << 3;
}

void ConverterSafetyTest::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);

    // The rows can't hold the real path, so SRC stands for it. The replacement works inside each
    // string and is case-sensitive, and no other argument in the rows contains these letters.
    arguments.replaceInStrings("SRC", source("photo.jpg"));
    const ConverterRun run = runConverter(arguments, RunOptions().in(m_folder->path()));
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.errors.count('\n'), 1);
    QCOMPARE(entriesOf(m_folder->path()), QStringList());
}

void ConverterSafetyTest::printsHelp()
{
    QProcess process;
    process.start(converterPath(), {"--help"});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY(help.contains("/convert=DEST"));
    // Every format DEST may name, and every status.
    const QString extensions = help.section('\n', 3, 3).simplified();
    QCOMPARE(extensions, "jpg jpeg png tif tiff gif jp2 ppm pgm pbm raw bmp ico pcx tga webp avif jxl");
    // Looks for each status as a whole number followed by a blank and a letter. For 4 the pattern
    // is "\b4 [A-Za-z]", which matches "4 word" but not the end of "14 word".
    for (int status = 0; status <= 6; ++status)
        QVERIFY2(help.contains(QRegularExpression(QString("\\b%1 [A-Za-z]").arg(status))), qPrintable(help));
}

void ConverterSafetyTest::acceptsTailAsOneArgument()
{
    // Both options arrive in one argument, as from a caller that passes on its command tail
    // unsplit. It has to be split at the blank before /convert=, but not at the one inside "x
    // y.jpg".
    const ConverterRun run =
        runConverter({source("photo.jpg"), "/jpgq=85 /convert=" + destination("x y.jpg")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({"x y.jpg"}));
}

void ConverterSafetyTest::handlesAwkwardNames_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("destinationName");

    QTest::newRow("blanks") << "my photo.jpg"
                            << "my  result .png";
    QTest::newRow("quotes") << "say \"cheese\".jpg"
                            << "it's.png";
    QTest::newRow("leading dash") << "-photo.jpg"
                                  << "-result.bmp";
    QTest::newRow("non-ASCII") << "Grüße 日本.jpg"
                               << "Ærø.tif";
    // ImageMagick gives these characters a meaning of its own: a leading @ reads a list of names
    // from a file, and [0] picks a frame. The BMP source and TGA target make sure that the names
    // take that route.
    QTest::newRow("brackets and @ through ImageMagick") << "@list[0].bmp"
                                                        << "out[1].tga";
    // The percent signs would change the name if it were used as a format or as ImageMagick's
    // frame number pattern, and the dollar signs if a shell ever saw it.
    QTest::newRow("percent and dollar") << "100%$HOME.jpg"
                                        << "%d$(x).gif";
}

void ConverterSafetyTest::handlesAwkwardNames()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, destinationName);

    const QString from = destination(sourceName);
    // The content follows the suffix of the awkward name, so only the name is unusual and not the
    // match between name and format.
    QVERIFY(QFile::copy(source(QFileInfo(sourceName).suffix() == "bmp" ? "photo.bmp" : "photo.jpg"), from));
    const ConverterRun run = runConverter({from, "/convert=" + destination(destinationName)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // The copied source and the result. A third entry would be a leftover temporary file, and a
    // single one would mean that the result went elsewhere.
    QCOMPARE(entriesOf(m_folder->path()).size(), 2);

    // Read back under a plain name: libvips reads options from brackets in a file name.
    QVERIFY(QFile::copy(destination(destinationName),
                        destination("check." + QFileInfo(destinationName).suffix())));
    QCOMPARE(decode(destination("check." + QFileInfo(destinationName).suffix())).width(), 64);
}

void ConverterSafetyTest::writesRelativeDestinationIntoWorkingFolder()
{
    const ConverterRun run =
        runConverter({source("photo.jpg"), "/convert=here.png"}, RunOptions().in(m_folder->path()));
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({"here.png"}));
}

void ConverterSafetyTest::convertsFileOntoItself_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpg") << "large.jpg";
    QTest::newRow("png") << "large.png";
    QTest::newRow("bmp through ImageMagick") << "photo.bmp";
    // The slash splits this name into a folder "x " ending in a blank and a folder "jpgq=5" within
    // it, so the full path contains the text " /jpgq=5" without any option being meant.
    QTest::newRow("in a folder named like an option") << "x /jpgq=5/large.jpg";
    // A folder "old " holding "jpgq=50 scans": the destination is taken whole.
    QTest::newRow("in folders that read as a quality") << "old /jpgq=50 scans/large.png";
    QTest::newRow("in folders that read as a destination") << "old /convert=scans/photo.bmp";
}

void ConverterSafetyTest::convertsFileOntoItself()
{
    QFETCH(QString, name);

    const QString file = destination(name);
    const QFileInfo fileInfo(file);
    // Creates every missing level, which the rows with nested folders need. For the plain names it
    // is the test's own folder, which exists already, and mkpath accepts that.
    QVERIFY(QDir().mkpath(fileInfo.path()));
    QVERIFY(QFile::copy(source(fileInfo.fileName()), file));
    // Has to come before the run, as the source and the destination are the same file and the
    // original is gone afterwards.
    const VImage before = decode(file);
    const ConverterRun run = runConverter({file, "/jpgq=50", "/convert=" + file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // The folder may hold the picture alone: one more entry would be a temporary or backup file
    // left beside it.
    QCOMPARE(entriesOf(fileInfo.path()), QStringList({fileInfo.fileName()}));
    const VImage after = decode(file);
    QCOMPARE(after.width(), before.width());
    QCOMPARE(after.height(), before.height());
    // Small differences are allowed because the JPEG row is encoded again with loss at quality 50.
    // The limit still catches a blank, garbled or wrong picture of the right size.
    QVERIFY(difference(after, before) < 6);
}

void ConverterSafetyTest::replacesDestinationKeepingItsPermissions()
{
    const QString out = destination("out.png");
    writeFile(out, "old content");
    // 0640 differs both from 0644, the usual result of a umask of 022, and from the 0600 of a
    // private temporary file. Only permissions taken over from the old file can give it.
    QCOMPARE(chmod(QFile::encodeName(out).constData(), 0640), 0);
    const ConverterRun run = runConverter({source("photo.jpg"), "/convert=" + out});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(decode(out).width(), 64);
    QCOMPARE(modeOf(out), 0640u);

    // A new file gets the usual permissions, not the private ones of a temporary file.
    const mode_t mask = umask(0);
    // The umask can be read only by setting it. The old value is put back before the converter
    // starts, as the child process inherits it and would otherwise create its file with 0666.
    umask(mask);
    QVERIFY(runConverter({source("photo.jpg"), "/convert=" + destination("new.png")}).exitCode == 0);
    // With a umask of 022 the new file must have 0666 & ~022 = 0644.
    QCOMPARE(modeOf(destination("new.png")), 0666u & ~mask);
}

void ConverterSafetyTest::givesDestinationSourceModificationTime()
{
    const QString from = destination("old.jpg");
    QVERIFY(QFile::copy(source("photo.jpg"), from));
    // The 789 milliseconds matter: a time copied in whole seconds would pass a rounder test value
    // but fails here.
    const QDateTime past(QDate(2001, 2, 3), QTime(4, 5, 6, 789), Qt::UTC);
    {
        // The inner block closes the file before the converter runs, so that no later write or
        // flush through this handle can change the time again.
        QFile file(from);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    for (const char *target : {"new.png", "new.bmp"}) {
        const ConverterRun run = runConverter({from, "/convert=" + destination(target)});
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(QFileInfo(destination(target)).lastModified().toUTC(), past);
    }
}

void ConverterSafetyTest::reportsUnwritableDestinations_data()
{
    QTest::addColumn<QString>("relativeDestination");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "missing/out.png"
                                    << "No such file or directory";
    QTest::newRow("folder is a file") << "file.txt/out.png"
                                      << "Not a directory";
    // Said of the destination, not as the system's word for a failed rename.
    QTest::newRow("destination is a folder") << "folder.png"
                                             << "folder.png: is a folder, not a picture";
    QTest::newRow("read-only folder") << "locked/out.png"
                                      << "Permission denied";
}

void ConverterSafetyTest::reportsUnwritableDestinations()
{
    QFETCH(QString, relativeDestination);
    QFETCH(QString, reason);

    writeFile(destination("file.txt"), "a file");
    QVERIFY(QDir(m_folder->path()).mkdir("folder.png"));
    QVERIFY(QDir(m_folder->path()).mkdir("locked"));
    // The owner may list and enter the folder but not create anything in it, so the very first
    // attempt to make a file next to the destination fails.
    QVERIFY(QFile::setPermissions(destination("locked"), QFile::ReadOwner | QFile::ExeOwner));
    // Root is not held back by these permissions, so the conversion would succeed and the row
    // would prove nothing.
    if (relativeDestination.startsWith("locked") && geteuid() == 0)
        QSKIP("root writes into read-only folders");
    // Taken after the fixtures are made, so it includes file.txt, folder.png and locked, and the
    // later comparison shows only what the converter added or removed.
    const QStringList before = entriesOf(m_folder->path());

    const ConverterRun run =
        runConverter({source("photo.jpg"), "/convert=" + destination(relativeDestination)});
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.errors.contains(destination(relativeDestination)), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), before);
    // The listing above doesn't look into subfolders, so this one makes sure that no picture or
    // temporary file was put inside the folder that has the destination's name.
    QCOMPARE(entriesOf(destination("folder.png")), QStringList());
}

void ConverterSafetyTest::survivesFullDisk_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
         {"out.jpg", "out.png", "out.tif", "out.gif", "out.jp2", "out.ppm", "out.raw", "out.bmp"})
        QTest::newRow(name) << name;
}

void ConverterSafetyTest::survivesFullDisk()
{
    QFETCH(QString, name);

    const QString out = destination(name);
    writeFile(out, "the previous picture");
    // The child may write at most 16 KiB per file. SIGXFSZ keeps its default action here: the converter has
    // to turn it off itself, or it is killed and leaves its temporary file behind.
    const auto limitFileSize = [] {
        // Sets the soft and the hard limit to 16384 bytes. The large picture has 600 x 400 pixels,
        // so a PPM with three bytes each needs about 720,000 and runs into the limit early.
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const ConverterRun run =
        runConverter({source("large.png"), "/convert=" + out}, RunOptions().before(limitFileSize));
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.errors));
    QCOMPARE(run.exitCode, 5);
    // "File too large" is the system's text for EFBIG, the error a write returns past the limit
    // once SIGXFSZ no longer kills the process. The real cause must reach the user.
    QVERIFY2(run.errors.contains(out) && run.errors.contains("File too large"), qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({name}));
    QCOMPARE(contentOf(out), QByteArray("the previous picture"));
}

void ConverterSafetyTest::failedWritesNeverConvert_data()
{
    QTest::addColumn<QString>("name");
    // FAIL and LOSE go wrong from the chosen offset onwards, FAIL_ONE only for a single write.
    QTest::addColumn<QByteArray>("fault");      // which writes go wrong: FAIL, FAIL_ONE or LOSE
    QTest::addColumn<double>("from");           // from how far into the file, as a part of its whole length
    QTest::addColumn<QByteArray>("safeOutput"); // what the caller says depends on DEST; "caller": it syncs
    QTest::addColumn<QString>("picture");

    for (const char *extension : {"jpg", "png", "tif", "gif", "jp2", "ppm", "pgm", "pbm", "raw", "bmp", "ico",
                                  "pcx", "tga", "webp", "avif", "jxl"}) {
        const QString name = QString("out.") + extension;
        // A full disk: the write fails, early or late, whoever is told to depend on DEST.
        QTest::addRow("%s, disk full early", extension)
            << name << QByteArray("FAIL") << 0.2 << QByteArray("0") << "medium.png";
        QTest::addRow("%s, disk full late", extension)
            << name << QByteArray("FAIL") << 0.8 << QByteArray("1") << "medium.png";
        // One write fails and the next ones succeed: the encoder must not carry on as if nothing happened.
        QTest::addRow("%s, one write fails", extension)
            << name << QByteArray("FAIL_ONE") << 0.5 << QByteArray("0") << "medium.png";
        // A disk that drops data and says it wrote it: only reading DEST back finds out, also when the caller
        // syncs DEST itself, as the window does before it deletes a source.
        QTest::addRow("%s, data lost", extension)
            << name << QByteArray("LOSE") << 0.5 << QByteArray("caller") << "medium.png";
    }
    // The GIF writer for pictures with few colours needs faults of its own. Each band here has at
    // most four levels: a value of 200 gives floor(200 / 64) = 3 and 3 * 85 = 255. Three bands
    // make at most 4 * 4 * 4 = 64 colours, which fit a GIF's 256.
    for (const char *fault : {"FAIL", "FAIL_ONE", "LOSE"})
        QTest::addRow("gif of few colours, %s", fault)
            << "out.gif" << QByteArray(fault) << 0.5 << QByteArray("1") << "few-colours.png";
}

void ConverterSafetyTest::failedWritesNeverConvert()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, fault);
    QFETCH(double, from);
    QFETCH(QByteArray, safeOutput);
    QFETCH(QString, picture);
    // The faults go into a run of its own, which a served variant of this suite would only repeat.
    if (qEnvironmentVariable("IVIEW_SERVED") == QLatin1String("1"))
        QSKIP("a run of its own, as in the suite's own variant");

    const QString out = destination(name);
    // A first run without faults, only to learn how long the finished file is. The offset of the
    // fault is then a part of that length, so it lands inside the file whatever the format: 0.2 of
    // 50,000 bytes is 10,000.
    const ConverterRun whole = runConverter({source(picture), "/convert=" + out});
    QVERIFY2(whole.finished && whole.exitCode == 0, qPrintable(whole.errors));
    const auto at = qint64(double(QFileInfo(out).size()) * from);
    // Overwrites the good result of the first run. Otherwise a failed second run would leave a
    // perfect picture in place, and the test couldn't tell it from a new one.
    writeFile(out, "the previous picture");

    // The variable's name is built from the fault: FAIL gives BATCHCONV_TEST_FAIL_WRITES_AT and
    // FAIL_ONE gives BATCHCONV_TEST_FAIL_ONE_WRITE_AT, in the singular. AddressSanitizer normally
    // refuses to start when a preloaded library comes before its runtime, so that check is turned
    // off while the caller's other options are kept. A safeOutput of "caller" becomes 1 in both of
    // the last two variables.
    const ConverterRun run = runConverter(
        {source(picture), "/convert=" + out},
        RunOptions()
            .with("LD_PRELOAD=" CONVERTERFAULTS_PATH)
            .with("ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0")
            .with("BATCHCONV_TEST_" + fault + (fault == "FAIL_ONE" ? "_WRITE_AT=" : "_WRITES_AT=") +
                  QString::number(at))
            .with("IVIEW_SAFE_OUTPUT=" + (safeOutput == "caller" ? QByteArray("1") : safeOutput))
            .with("IVIEW_CALLER_SYNCS=" + QByteArray(safeOutput == "caller" ? "1" : "0")));
    QVERIFY2(run.finished && !run.crashed, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({name}));
    // The one case in which success is allowed. Every other run must end in status 5, and even
    // here the result has to decode to the full 240 pixels of width.
    if (run.exitCode == 0 && fault == "FAIL_ONE" && name.endsWith(".jpg")) {
        // A small picture converted directly gives up at its failed write, and the pipeline writes it anew.
        QCOMPARE(decode(out).width(), 240);
        return;
    }
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.errors.contains(out) && run.errors.count('\n') == 1, qPrintable(run.errors));
    // A failure of any kind must leave the old DEST byte for byte, which also shows that the new
    // picture is never written straight into it.
    QCOMPARE(contentOf(out), QByteArray("the previous picture"));
}

void ConverterSafetyTest::syncsOnlyWhatDependsOnIt_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("target");          // empty: the picture itself, replaced in place
    QTest::addColumn<QStringList>("environment"); // what the caller says
    QTest::addColumn<bool>("syncs");

    // The rows that use this expect a sync, so a caller that says nothing must be treated like one
    // that depends on DEST.
    const QStringList nothingSaid;
    const QStringList nothingDepends{"IVIEW_SAFE_OUTPUT=0"};
    const QStringList deletionDepends{"IVIEW_SAFE_OUTPUT=1"};
    const QStringList callerSyncs{"IVIEW_SAFE_OUTPUT=1", "IVIEW_CALLER_SYNCS=1"};
    // A small picture goes directly, a larger one through libvips: both write through the same output.
    for (const auto &[picture, target] :
         {std::pair{"photo.jpg", "out.png"}, std::pair{"large.jpg", "out.tif"}}) {
        QTest::addRow("%s, nothing said", picture) << picture << target << nothingSaid << true;
        QTest::addRow("%s, nothing depends on it", picture) << picture << target << nothingDepends << false;
        QTest::addRow("%s, a deletion depends on it", picture)
            << picture << target << deletionDepends << true;
        QTest::addRow("%s, the caller syncs", picture) << picture << target << callerSyncs << false;
    }
    // Once the new picture has the source's name the old one is gone: the converter syncs, whatever is said.
    QTest::newRow("replaced in place, the caller syncs") << "large.jpg" << QString() << callerSyncs << true;
    QTest::newRow("replaced in place, nothing depends") << "large.jpg" << QString() << nothingDepends << true;
}

void ConverterSafetyTest::syncsOnlyWhatDependsOnIt()
{
    QFETCH(QString, picture);
    QFETCH(QString, target);
    QFETCH(QStringList, environment);
    QFETCH(bool, syncs);
    if (qEnvironmentVariable("IVIEW_SERVED") == QLatin1String("1"))
        QSKIP("a run of its own, as in the suite's own variant");

    QString in = source(picture);
    QString out = destination(target);
    // An empty target means in-place conversion: both paths become one copy in the destination
    // folder, and the shared source stays untouched.
    if (target.isEmpty()) {
        in = out = destination(picture);
        QVERIFY(QFile::copy(source(picture), in));
    }
    // The preloaded library writes this file when a sync takes place. The folder is new for every
    // row, so the mere existence of the file answers the question.
    const QString notes = destination("syncs.txt");
    RunOptions options;
    options.with("LD_PRELOAD=" CONVERTERFAULTS_PATH)
        .with("ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0")
        .with("BATCHCONV_TEST_SYNCS_TO=" + notes);
    // Only the settings of the row are added. In the rows where nothing is said the two variables
    // are left out altogether, which is not the same as setting them to 0.
    for (const QString &setting : environment)
        options.with(setting);
    const ConverterRun run = runConverter({in, "/convert=" + out}, options);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    QCOMPARE(QFile::exists(notes), syncs);
}

void ConverterSafetyTest::removesTemporaryFileWhenInterrupted()
{
    // JPEG 2000 is encoded in memory before anything is written, which leaves time to interrupt.
    savePicture(photo(2000, 1500), destination("big.png"));
    // Started directly and not through runConverter(), because the test has to watch the folder
    // and send a signal while the process is still at work.
    QProcess process;
    process.start(converterPath(), {destination("big.png"), "/convert=" + destination("big.jp2")});
    QVERIFY(process.waitForStarted());
    QString temporary;
    // Waits until a name starting with ".big" appears, which neither big.png nor big.jp2 does.
    // value(0) gives an empty string as long as nothing matches, so the condition is simply tried
    // again, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(temporary = entriesOf(m_folder->path()).filter(QRegularExpression("^\\.big")).value(0)).isEmpty(),
        20000);
    // Had the converter finished already, the signal would hit nothing and the test would pass for
    // the wrong reason.
    QCOMPARE(process.state(), QProcess::Running);
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished());
    // The process must still die of the signal after cleaning up, so that its parent sees an
    // interruption. A handler that ended with a normal exit would fail here.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // Neither the temporary file nor a partial big.jp2 may remain, only the source.
    QCOMPARE(entriesOf(m_folder->path()), QStringList({"big.png"}));
}

void ConverterSafetyTest::removesTemporaryFileWhenAnEncoderDies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("fault"); // how the encoder ends the process in the middle of its write

    // Five encoders times three ways to die make 15 rows. Each fault arrives as a different
    // signal, so a handler that misses one of them fails its own rows.
    for (const char *extension : {"png", "tif", "webp", "avif", "jxl"})
        for (const char *fault : {"trap", "abort", "segv"})
            QTest::addRow("%s, %s", extension, fault) << QString("out.") + extension << QByteArray(fault);
}

void ConverterSafetyTest::removesTemporaryFileWhenAnEncoderDies()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, fault);
    // The fault ends the process: a converter that stays up would only show the front end's handling of it.
    if (qEnvironmentVariable("IVIEW_SERVED") == QLatin1String("1"))
        QSKIP("a run of its own, as in the suite's own variant");

    const QString out = destination(name);
    writeFile(out, "the previous picture");
    // The sanitizers keep SIGSEGV and SIGBUS for their reports unless told to let the program's handler have
    // them first.
    const QString segvHandler = ":allow_user_segv_handler=1";
    // Extends the sanitizer options already in the environment, so the settings of an instrumented
    // build stay in force. The segv rows need the converter's own handler to run first, or its
    // temporary file would stay behind.
    const RunOptions faulty =
        RunOptions()
            .with("LD_PRELOAD=" CONVERTERFAULTS_PATH)
            .with("ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0" +
                  segvHandler)
            .with("UBSAN_OPTIONS=" + qEnvironmentVariable("UBSAN_OPTIONS") + segvHandler)
            .with("BATCHCONV_TEST_FAULT_ON_WRITE=" + fault);
    const ConverterRun run = runConverter({source("medium.png"), "/convert=" + out}, faulty);
    // Whether the process exits or dies of the signal is left open here. It has to end, and it
    // must not report success.
    QVERIFY2(run.finished && run.exitCode != 0, qPrintable(run.errors));
    QCOMPARE(entriesOf(m_folder->path()), QStringList({name}));
    QCOMPARE(contentOf(out), QByteArray("the previous picture"));
    // One line of the converter's own, not the library's place in its sources.
#if !defined(__SANITIZE_ADDRESS__) // which reports the fault itself
    QCOMPARE(run.errors, "i_view32.exe: " + out +
                             ": the conversion ended in a fault of a library; nothing was written\n");
#endif
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(ConverterSafetyTest)
#include "tst_converter_safety.moc"
