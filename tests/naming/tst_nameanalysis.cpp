/*
 * Cuts paths into folder, file name and base name, and puts a folder and a base name together into
 * a destination path, comparing each result with a table of expected strings. For both checks Qt
 * Test first runs the slot ending in _data, which fills the table, and then calls its partner once
 * per row, where QFETCH reads the columns by name. The paths are plain strings here: none of the
 * named files is created or has to exist.
 */
#include "naming/nameanalysis.h"

#include <QTest>

using batchconv::naming::destinationPath;
using batchconv::naming::splitSourcePath;

// Qt Test finds the tests through the meta-object: a private slot is a test, and a slot of the
// same name with _data added supplies its rows. The two must be renamed together, or the test is
// left without its columns.
class NameAnalysisTest : public QObject
{
    Q_OBJECT

private slots:
    void splitsPath_data();
    void splitsPath();
    void joinsDestination_data();
    void joinsDestination();
};

void NameAnalysisTest::splitsPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("baseName");

    QTest::newRow("plain") << "/photos/holiday.jpg"
                           << "/photos/"
                           << "holiday.jpg"
                           << "holiday";
    QTest::newRow("four-letter extension") << "/scans/page.tiff"
                                           << "/scans/"
                                           << "page.tiff"
                                           << "page";
    // The last dot of the file name makes the cut: "trip.day1.png" leaves "trip.day1", not "trip".
    QTest::newRow("several dots") << "/photos/trip.day1.png"
                                  << "/photos/"
                                  << "trip.day1.png"
                                  << "trip.day1";
    QTest::newRow("no dot") << "/photos/README"
                            << "/photos/"
                            << "README"
                            << "README";
    // The folder keeps its closing "/", so a file in the root has the folder "/" and not an empty
    // one.
    QTest::newRow("root") << "/holiday.jpg"
                          << "/"
                          << "holiday.jpg"
                          << "holiday";
    QTest::newRow("trailing separator") << "/photos/"
                                        << "/photos/"
                                        << ""
                                        << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << "";
    // A leading dot counts as the start of an extension, which empties the base name. The row with
    // an empty base name in joinsDestination_data covers the way back, giving "/p/.gif".
    QTest::newRow("only dot starts the name") << "/photos/.png"
                                              << "/photos/"
                                              << ".png"
                                              << "";
    // A backslash is an ordinary character of a file name: the path splits at "/" alone.
    QTest::newRow("backslash in the name") << "/x/a\\b.png"
                                           << "/x/"
                                           << "a\\b.png"
                                           << "a\\b";
    // A backslash behind the last dot does not make that dot part of a folder: the file name is
    // "a.b\c", and its base name ends before the dot.
    QTest::newRow("backslash after the dot") << "/x/a.b\\c"
                                             << "/x/"
                                             << "a.b\\c"
                                             << "a";
    QTest::newRow("backslashes only") << "D:\\Photos\\holiday.jpg"
                                      << ""
                                      << "D:\\Photos\\holiday.jpg"
                                      << "D:\\Photos\\holiday";
    QTest::newRow("linux path") << "/home/ann/My Pictures/a b.jpeg"
                                << "/home/ann/My Pictures/"
                                << "a b.jpeg"
                                << "a b";
    // Where the last dot is not in the file name, the whole file name is the base name.
    QTest::newRow("dot only in folder") << "/srv/my.pics/scan"
                                        << "/srv/my.pics/"
                                        << "scan"
                                        << "scan";
    // Without a "/" the folder is empty rather than "./", so that folder and file name together
    // still give the path as it was passed.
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
    // Holds for every row, the empty path included: the split neither drops nor adds a character.
    QCOMPARE(parts.folder + parts.fileName, path);
}

// The folder has to bring its own closing separator: "/photos/" and "beach2" become
// "/photos/beach2.gif", and an empty folder gives a relative name.
void NameAnalysisTest::joinsDestination_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<QString>("destination");

    QTest::newRow("beside the source") << "/photos/"
                                       << "beach2"
                                       << "/photos/beach2.gif";
    QTest::newRow("a bare name, as the converter is told it") << ""
                                                              << "beach2"
                                                              << "beach2.gif";
    QTest::newRow("an emptied base name") << "/p/"
                                          << ""
                                          << "/p/.gif";
    QTest::newRow("dots stay in the base name") << "/photos/"
                                                << "trip.day1"
                                                << "/photos/trip.day1.gif";
}

void NameAnalysisTest::joinsDestination()
{
    QFETCH(QString, folder);
    QFETCH(QString, baseName);
    QFETCH(QString, destination);
    // The extension is passed without its dot; destinationPath puts the dot in, even after an
    // empty base name.
    QCOMPARE(destinationPath(folder, baseName, u"gif"), destination);
}

// No application object is created, as string functions need none. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(NameAnalysisTest)
#include "tst_nameanalysis.moc"
