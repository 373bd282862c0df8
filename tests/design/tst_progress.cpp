/*
 * Checks the arithmetic and the texts of a progress display step by step: a caption that cycles, a
 * bar that widens as entries are counted, and a color that shifts. The bar cases set the entry
 * count first, call advance() once per entry and finish() last, then compare text and width with
 * rows from the matching data slots. The expected percentages are cut, not rounded, so 2 of 3
 * gives 66.
 */
#include "design/progress.h"
#include "designtexts.h"

#include <QTest>

using namespace batchconv::design;
namespace test = batchconv::test;

// Qt Test pairs a slot with its rows by name: percentages() runs once for each row of
// percentages_data(), so both must be renamed together.
class ProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void captionRing();
    void percentages_data();
    void percentages();
    void longLists_data();
    void longLists();
    void colors();
};

void ProgressTest::captionRing()
{
    const QString &moving = test::movingCaption;
    QStringList seen;
    QString caption = test::batchCaption;
    // Five steps through a ring of four captions: the fifth result must equal the first.
    for (int entry = 0; entry < 5; ++entry) {
        caption = nextCaption(caption);
        seen << caption;
    }
    QCOMPARE(seen,
             (QStringList{moving + "   ", moving + ".  ", moving + ".. ", moving + "...", moving + "   "}));
    // Trailing spaces stand in for absent dots, which keeps the length constant.
    for (const QString &text : seen)
        QCOMPARE(text.size(), 31);
    // A caption outside the ring comes back unchanged, even the moving text without its padding.
    QCOMPARE(nextCaption("Converted 1, skipped 0, failed 0"), "Converted 1, skipped 0, failed 0");
    QCOMPARE(nextCaption(moving), moving);
}

void ProgressTest::percentages_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("texts"); ///< after each entry, then at the end of the run

    QTest::newRow("three entries") << 3 << QStringList{" 33%", " 66%", " 100%", "100%"};
    QTest::newRow("seven entries") << 7 << QStringList{" 14%", " 28%", " 42%",  " 57%",
                                                       " 71%", " 85%", " 100%", "100%"};
    // With no entries advance() never runs; finish() alone gives the text, here with the leading
    // space.
    QTest::newRow("empty list") << 0 << QStringList{" 100%"};
}

void ProgressTest::percentages()
{
    QFETCH(int, entries);
    QFETCH(QStringList, texts);

    ProgressBar bar(7635);
    bar.entries = entries;
    QStringList shown;
    for (int entry = 0; entry < entries; ++entry) {
        bar.advance();
        shown << bar.text;
    }
    bar.finish();
    shown << bar.text;
    QCOMPARE(shown, texts);
    QCOMPARE(bar.width, 7635.0);
}

void ProgressTest::longLists_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("fill"); ///< in twips, of the design's 7635

    QTest::newRow("1 of 1") << 1 << 1 << " 100%  1 of 1" << 7635.0;
    QTest::newRow("1 of 2") << 2 << 1 << " 50%  1 of 2" << 3817.5;
    QTest::newRow("2 of 3") << 3 << 2 << " 66%  2 of 3" << 5090.0;
    QTest::newRow("6 of 7") << 7 << 6 << " 85%  6 of 7" << 6544.29;
    QTest::newRow("1 of 100") << 100 << 1 << " 1%  1 of 100" << 76.35;
    QTest::newRow("99 of 100") << 100 << 99 << " 99%  99 of 100" << 7558.65;
    QTest::newRow("924 of 2000") << 2000 << 924 << " 46%  924 of 2000" << 3527.37;
    QTest::newRow("1999 of 2000") << 2000 << 1999 << " 99%  1999 of 2000" << 7631.18;
    QTest::newRow("3800 of 7600") << 7600 << 3800 << " 50%  3800 of 7600" << 3817.5;
    QTest::newRow("7599 of 7600") << 7600 << 7599 << " 99%  7599 of 7600" << 7633.99;
    // 7635 / 8000 is about 0.95 twips, while the percentage is still cut to 0.
    QTest::newRow("1 of 8000") << 8000 << 1 << " 0%  1 of 8000" << 0.95;
    QTest::newRow("6000 of 8000") << 8000 << 6000 << " 75%  6000 of 8000" << 5726.25;
    QTest::newRow("33333 of 100000") << 100000 << 33333 << " 33%  33333 of 100000" << 2544.97;
    QTest::newRow("99999 of 100000") << 100000 << 99999 << " 99%  99999 of 100000" << 7634.92;
    QTest::newRow("100000 of 100000") << 100000 << 100000 << " 100%  100000 of 100000" << 7635.0;
}

void ProgressTest::longLists()
{
    QFETCH(int, entries);
    QFETCH(int, done);
    QFETCH(QString, shown);
    QFETCH(double, fill);

    ProgressBar bar(7635);
    bar.entries = entries;
    for (int entry = 0; entry < done; ++entry)
        bar.advance();
    QCOMPARE(bar.shownText(), shown);
    // The expected fills are rounded to two decimals, so a difference below one twip passes.
    QVERIFY2(qAbs(bar.width - fill) < 1, qPrintable(QString::number(bar.width)));

    // However long the list, the run ends with the bar full and every entry counted.
    for (int entry = done; entry < entries; ++entry)
        bar.advance();
    bar.finish();
    // arg() replaces both %1 markers with the same count.
    QCOMPARE(bar.shownText(), QStringLiteral("100%  %1 of %1").arg(entries));
    QCOMPARE(bar.width, 7635.0);
}

void ProgressTest::colors()
{
    const std::uint32_t design = 0xFFC0C0;
    std::uint32_t color = design;
    // Each step adds 5 to the whole number: 0xC0 + 12 * 5 = 0xFC in the low byte.
    for (int entry = 0; entry < 12; ++entry)
        color = nextBarColor(color);
    QCOMPARE(color, 0xFFC0FCu);
    QCOMPARE(nextBarColor(color), 0xFFC101u);  // red 1 after the carry into green 193
    QCOMPARE(finalBarColor(color), 0xFFC101u); // the cap applies only above 0xFFC0FC
    QCOMPARE(finalBarColor(0xFFC101u), 0xFFC0FCu);
    QCOMPARE(finalBarColor(design), design + 5);
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(ProgressTest)
#include "tst_progress.moc"
