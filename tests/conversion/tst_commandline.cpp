/*
 * Checks, without starting a converter, what a call to it would say: where the program is looked
 * for, which arguments a list entry or a single file turns into, and where the output lands. Each
 * table-driven test takes its rows from the function of the same name ending in _data, which Qt
 * Test runs first, and fetches the columns by name. Arguments are compared as whole lists, so
 * their order and number matter as much as their text.
 */
#include "conversion/commandline.h"
#include "design/formats.h"

#include <QTest>

using namespace batchconv;
using namespace batchconv::conversion;

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void converterBesideTheProgram_data();
    void converterBesideTheProgram();
    void listEntry_data();
    void listEntry();
    void singleFile();
    void listEntryDestination_data();
    void listEntryDestination();
};

// One slash must join folder and name: "/tools/conv" needs one added, while "/" and "/tools/conv/"
// already end in one and must not yield a second.
void CommandLineTest::converterBesideTheProgram_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("converter");

    QTest::newRow("a folder") << "/tools/conv"
                              << "/tools/conv/i_view32.exe";
    QTest::newRow("program at the root") << "/"
                                         << "/i_view32.exe";
    QTest::newRow("folder with its separator") << "/tools/conv/"
                                               << "/tools/conv/i_view32.exe";
}

void CommandLineTest::converterBesideTheProgram()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, converter);
    QCOMPARE(converterPath(programFolder), converter);
}

void CommandLineTest::listEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("format");
    // The index decides whether a quality is sent, while the format text becomes the extension.
    // The two reach the code separately, so a row has to give a matching pair.
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("qualityText");
    QTest::addColumn<QStringList>("arguments");

    // The leading space in " 85" must not reach the converter: the text is read as a number first,
    // which gives "/jpgq=85".
    QTest::newRow("jpg sends the quality")
        << "/photos/beach.bmp"
        << "jpg" << 0 << " 85" << QStringList{"/photos/beach.bmp", "/jpgq=85", "/convert=/photos/beach.jpg"};
    QTest::newRow("png sends none") << "/photos/beach.bmp"
                                    << "png" << 10 << " 85"
                                    << QStringList{"/photos/beach.bmp", "/convert=/photos/beach.png"};
    // Only the last suffix is swapped, so "a.b.tif" becomes "a.b.gif". The space in the folder
    // needs no quoting, as each path is a list element of its own.
    QTest::newRow("spaces and several dots")
        << "/my photos/a.b.tif"
        << "gif" << 1 << " 85" << QStringList{"/my photos/a.b.tif", "/convert=/my photos/a.b.gif"};
    QTest::newRow("a low quality") << "/x.bmp"
                                   << "jpg" << 0 << " 7"
                                   << QStringList{"/x.bmp", "/jpgq=7", "/convert=/x.jpg"};
    QTest::newRow("tif sends none") << "/x.bmp"
                                    << "tif" << 3 << " 7" << QStringList{"/x.bmp", "/convert=/x.tif"};
    QTest::newRow("jp2 sends none") << "/x.bmp"
                                    << "jp2" << 4 << " 85" << QStringList{"/x.bmp", "/convert=/x.jp2"};
    QTest::newRow("jpm sends none") << "/x.bmp"
                                    << "jpm" << 17 << " 85" << QStringList{"/x.bmp", "/convert=/x.jpm"};
    QTest::newRow("shell characters stay one argument")
        << "/p/a;b $(rm x) 'q\".png"
        << "jpg" << 0 << "100"
        << QStringList{"/p/a;b $(rm x) 'q\".png", "/jpgq=100", "/convert=/p/a;b $(rm x) 'q\".jpg"};
    // Folders whose names read as options ("old " holding "jpgq=50 scans"): each path stays one argument.
    QTest::newRow("folders that read as options")
        << "/x/old /jpgq=50 scans/a /convert=b.png"
        << "jpg" << 0 << " 85"
        << QStringList{"/x/old /jpgq=50 scans/a /convert=b.png", "/jpgq=85",
                       "/convert=/x/old /jpgq=50 scans/a /convert=b.jpg"};
    // A name that starts like an option reaches every converter as a path.
    QTest::newRow("leading dash") << "-v.png"
                                  << "gif" << 1 << "" << QStringList{"./-v.png", "/convert=-v.gif"};
    // The source gains "./" so that it cannot be read as an option; the destination needs none, as
    // it follows "/convert=". With no dot in the name, ".jpg" is appended.
    QTest::newRow("named --help") << "--help"
                                  << "jpg" << 0 << " 85"
                                  << QStringList{"./--help", "/jpgq=85", "/convert=--help.jpg"};
}

void CommandLineTest::listEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, format);
    QFETCH(int, formatIndex);
    QFETCH(QString, qualityText);
    QFETCH(QStringList, arguments);

    // A format that takes no quality gets nullopt rather than a number, and that is what leaves
    // "/jpgq=" out of the arguments.
    const std::optional<int> quality = design::sendsQuality(formatIndex)
                                           ? std::optional(design::qualityToSend(qualityText, 0))
                                           : std::nullopt;
    QCOMPARE(converterArguments(listEntryCall(entry, format, quality)), arguments);
}

void CommandLineTest::singleFile()
{
    // The converter is told a bare name; the overwrite test looks beside the source.
    const ConverterCall call = singleFileCall("/photos/", "beach.bmp", "beach2", "gif", std::nullopt);
    QCOMPARE(converterArguments(call), (QStringList{"/photos/beach.bmp", "/convert=beach2.gif"}));

    // An empty name is passed on as it is, so only the dot and the extension remain: ".jpg".
    const ConverterCall emptyName = singleFileCall("/p/", "a b.png", "", "jpg", 1);
    QCOMPARE(converterArguments(emptyName), (QStringList{"/p/a b.png", "/jpgq=1", "/convert=.jpg"}));
}

void CommandLineTest::listEntryDestination_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("destination");

    QTest::newRow("last dot only") << "/e/a.b.tif"
                                   << "/e/a.b.jpg";
    // A dot counts only after the last slash; cutting at the one in "my.pics" would give
    // "/e/my.jpg".
    QTest::newRow("dot in a folder name") << "/e/my.pics/scan"
                                          << "/e/my.pics/scan.jpg";
    // A backslash is an ordinary character of a file name: this is one name whose last dot is after "my".
    QTest::newRow("backslashes inside the name") << "E:\\my.pics\\scan"
                                                 << "E:\\my.jpg";
    QTest::newRow("no dot, no folder") << "scan"
                                       << "scan.jpg";
    QTest::newRow("relative") << "sub/a.png"
                              << "sub/a.jpg";
    // The final dot already starts a suffix, an empty one, so it is replaced and not doubled into
    // "/e/a..jpg".
    QTest::newRow("trailing dot") << "/e/a."
                                  << "/e/a.jpg";
    QTest::newRow("empty") << ""
                           << ".jpg";
}

void CommandLineTest::listEntryDestination()
{
    QFETCH(QString, entry);
    QFETCH(QString, destination);
    QCOMPARE(listEntryCall(entry, "jpg", std::nullopt).destination, destination);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
