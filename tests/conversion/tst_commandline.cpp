#include "conversion/commandline.h"

#include <QTest>

using namespace batchconv::conversion;

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void listEntry_data();
    void listEntry();
    void singleFile();
    void stem_data();
    void stem();
    void quality_data();
    void quality();
};

void CommandLineTest::listEntry_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("qualityText");
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("jpg sends the quality")
        << "/tools/conv"
        << "/photos/beach.bmp"
        << "jpg" << 0 << " 85"
        << "/tools/conv/i_view32.exe /photos/beach.bmp /jpgq=85 /convert=/photos/beach.jpg"
        << QStringList{"/photos/beach.bmp", "/jpgq=85", "/convert=/photos/beach.jpg"};
    QTest::newRow("png sends none") << "/tools/conv"
                                    << "/photos/beach.bmp"
                                    << "png" << 10 << " 85"
                                    << "/tools/conv/i_view32.exe /photos/beach.bmp /convert=/photos/beach.png"
                                    << QStringList{"/photos/beach.bmp", "/convert=/photos/beach.png"};
    QTest::newRow("spaces and several dots")
        << "/tools/conv"
        << "/my photos/a.b.tif"
        << "gif" << 1 << " 85"
        << "/tools/conv/i_view32.exe /my photos/a.b.tif /convert=/my photos/a.b.gif"
        << QStringList{"/my photos/a.b.tif", "/convert=/my photos/a.b.gif"};
    QTest::newRow("program at the root") << "/"
                                         << "/x.bmp"
                                         << "jpg" << 0 << " 7"
                                         << "/i_view32.exe /x.bmp /jpgq=7 /convert=/x.jpg"
                                         << QStringList{"/x.bmp", "/jpgq=7", "/convert=/x.jpg"};
    QTest::newRow("folder with its separator")
        << "/tools/conv/"
        << "/x.bmp"
        << "tif" << 3 << " 7"
        << "/tools/conv/i_view32.exe /x.bmp /convert=/x.tif" << QStringList{"/x.bmp", "/convert=/x.tif"};
    QTest::newRow("jp2 sends none") << "/c"
                                    << "/x.bmp"
                                    << "jp2" << 4 << " 85"
                                    << "/c/i_view32.exe /x.bmp /convert=/x.jp2"
                                    << QStringList{"/x.bmp", "/convert=/x.jp2"};
    QTest::newRow("jpm sends none") << "/c"
                                    << "/x.bmp"
                                    << "jpm" << 17 << " 85"
                                    << "/c/i_view32.exe /x.bmp /convert=/x.jpm"
                                    << QStringList{"/x.bmp", "/convert=/x.jpm"};
    QTest::newRow("shell characters stay one argument")
        << "/c"
        << "/p/a;b $(rm x) 'q\".png"
        << "jpg" << 0 << "100"
        << "/c/i_view32.exe /p/a;b $(rm x) 'q\".png /jpgq=100 /convert=/p/a;b $(rm x) 'q\".jpg"
        << QStringList{"/p/a;b $(rm x) 'q\".png", "/jpgq=100", "/convert=/p/a;b $(rm x) 'q\".jpg"};
    QTest::newRow("leading dash") << "/c"
                                  << "-v.png"
                                  << "gif" << 1 << ""
                                  << "/c/i_view32.exe -v.png /convert=-v.gif"
                                  << QStringList{"-v.png", "/convert=-v.gif"};
}

void CommandLineTest::listEntry()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, entry);
    QFETCH(QString, format);
    QFETCH(int, formatIndex);
    QFETCH(QString, qualityText);
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);

    const std::optional<int> quality =
        sendsQuality(formatIndex) ? std::optional(qualityToSend(qualityText, 0)) : std::nullopt;
    const ConverterCall call = listEntryCall(entry, format, quality);
    QCOMPARE(commandLineText(converterPath(programFolder), call), commandLine);
    QCOMPARE(converterArguments(call), arguments);
}

void CommandLineTest::singleFile()
{
    // The converter is told a bare name; the overwrite test looks beside the source.
    const ConverterCall call = singleFileCall("/photos/", "beach.bmp", "beach2", "gif", std::nullopt);
    QCOMPARE(commandLineText("/tools/conv/i_view32.exe", call),
             "/tools/conv/i_view32.exe /photos/beach.bmp /convert=beach2.gif");
    QCOMPARE(converterArguments(call), (QStringList{"/photos/beach.bmp", "/convert=beach2.gif"}));
    QCOMPARE(singleFileDestinationPath("/photos/", "beach2", "gif"), "/photos/beach2.gif");

    const ConverterCall emptyName = singleFileCall("/p/", "a b.png", "", "jpg", 1);
    QCOMPARE(commandLineText("/c/i_view32.exe", emptyName),
             "/c/i_view32.exe /p/a b.png /jpgq=1 /convert=.jpg");
    QCOMPARE(singleFileDestinationPath("/p/", "", "jpg"), "/p/.jpg");
}

void CommandLineTest::stem_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("stem");

    QTest::newRow("last dot only") << "/e/a.b.tif"
                                   << "/e/a.b";
    QTest::newRow("dot in a folder name") << "/e/my.pics/scan"
                                          << "/e/my.pics/scan";
    // A backslash is an ordinary character of a file name: this is one name whose last dot is after "my".
    QTest::newRow("backslashes inside the name") << "E:\\my.pics\\scan"
                                                 << "E:\\my";
    QTest::newRow("no dot, no folder") << "scan"
                                       << "scan";
    QTest::newRow("relative") << "sub/a.png"
                              << "sub/a";
    QTest::newRow("trailing dot") << "/e/a."
                                  << "/e/a";
    QTest::newRow("empty") << ""
                           << "";
}

void CommandLineTest::stem()
{
    QFETCH(QString, entry);
    QFETCH(QString, stem);
    QCOMPARE(entryStem(entry), stem);
}

void CommandLineTest::quality_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("quality");

    QTest::newRow("a list entry") << " 85" << 10 << 85;
    QTest::newRow("typed, lowest") << "1" << 99 << 1;
    QTest::newRow("typed, highest") << "100" << 0 << 100;
    QTest::newRow("typed, padded") << "  42 " << 0 << 42;
    QTest::newRow("zero") << "0" << 49 << 50;
    QTest::newRow("above 100") << "101" << 49 << 50;
    QTest::newRow("negative") << "-5" << 3 << 4;
    QTest::newRow("fraction") << "12.5" << 3 << 4;
    QTest::newRow("design text") << "Combo2" << 0 << 1;
    QTest::newRow("empty, slider at the end") << "" << 99 << 100;
    QTest::newRow("slider out of range") << "x" << -1 << 1;
}

void CommandLineTest::quality()
{
    QFETCH(QString, text);
    QFETCH(int, slider);
    QFETCH(int, quality);
    QCOMPARE(qualityToSend(text, slider), quality);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
