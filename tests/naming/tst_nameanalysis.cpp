#include "naming/nameanalysis.h"

#include <QTest>

using batchconv::naming::splitSourcePath;

class NameAnalysisTest : public QObject
{
    Q_OBJECT

private slots:
    void splitsPath_data();
    void splitsPath();
};

void NameAnalysisTest::splitsPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("baseName");

    QTest::newRow("plain") << "D:\\Photos\\holiday.jpg"
                           << "D:\\Photos\\"
                           << "holiday.jpg"
                           << "holiday";
    QTest::newRow("four-letter extension") << "D:\\Scans\\page.tiff"
                                           << "D:\\Scans\\"
                                           << "page.tiff"
                                           << "page";
    QTest::newRow("several dots") << "D:\\Photos\\trip.day1.png"
                                  << "D:\\Photos\\"
                                  << "trip.day1.png"
                                  << "trip.day1";
    QTest::newRow("no dot") << "D:\\Photos\\README"
                            << "D:\\Photos\\"
                            << "README"
                            << "README";
    QTest::newRow("forward slashes") << "D:/Photos/holiday.jpg"
                                     << "D:/Photos/"
                                     << "holiday.jpg"
                                     << "holiday";
    QTest::newRow("drive root") << "D:\\holiday.jpg"
                                << "D:\\"
                                << "holiday.jpg"
                                << "holiday";
    QTest::newRow("trailing separator") << "D:\\Photos\\"
                                        << "D:\\Photos\\"
                                        << ""
                                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    QTest::newRow("only dot starts the name") << "D:\\Photos\\.png"
                                              << "D:\\Photos\\"
                                              << ".png"
                                              << "";
    QTest::newRow("mixed separators, slash last") << "D:\\a\\b/c.gif"
                                                  << "D:\\a\\b/"
                                                  << "c.gif"
                                                  << "c";
    QTest::newRow("mixed separators, backslash last") << "/a/b\\c.gif"
                                                      << "/a/b\\"
                                                      << "c.gif"
                                                      << "c";
    QTest::newRow("linux path") << "/home/ann/My Pictures/a b.jpeg"
                                << "/home/ann/My Pictures/"
                                << "a b.jpeg"
                                << "a b";
    // Where the last dot is not in the file name, the whole file name is the base name.
    QTest::newRow("dot only in folder") << "/srv/my.pics/scan"
                                        << "/srv/my.pics/"
                                        << "scan"
                                        << "scan";
    QTest::newRow("no separator") << "holiday.jpg"
                                  << ""
                                  << "holiday.jpg"
                                  << "holiday";
    QTest::newRow("no separator, no dot") << "scan"
                                          << ""
                                          << "scan"
                                          << "scan";
}

void NameAnalysisTest::splitsPath()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, fileName);
    QFETCH(QString, baseName);

    const auto parts = splitSourcePath(path);
    QCOMPARE(parts.folder, folder);
    QCOMPARE(parts.fileName, fileName);
    QCOMPARE(parts.baseName, baseName);
    QCOMPARE(parts.folder + parts.fileName, path);
}

QTEST_APPLESS_MAIN(NameAnalysisTest)
#include "tst_nameanalysis.moc"
