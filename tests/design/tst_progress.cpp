/*
 * Steps the progress display through whole runs without a window: caption, percentage and bar
 * colour. The functions keep no state between calls, so the tests carry the caption, width or
 * colour from one step to the next. Each run ends where the values would overshoot, by wrapping or
 * by a separate final function.
 */
#include "design/progress.h"
#include "designtexts.h"

#include <QTest>

using namespace batchconv::design;
namespace test = batchconv::test;

class ProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void captionRing();
    void percentages_data();
    void percentages();
    void colors();
};

void ProgressTest::captionRing()
{
    const QString &moving = test::movingCaption;
    QStringList seen;
    QString caption = test::batchCaption;
    for (int entry = 0; entry < 5; ++entry) {
        caption = nextCaption(caption);
        seen << caption;
    }
    QCOMPARE(seen,
             (QStringList{moving + "   ", moving + ".  ", moving + ".. ", moving + "...", moving + "   "}));
    // The tail is padded with blanks to three characters, so the length stays 28 + 3 while the
    // dots move.
    for (const QString &text : seen)
        QCOMPARE(text.size(), 31);
    QCOMPARE(nextCaption("Converted 1, skipped 0, failed 0"), "Converted 1, skipped 0, failed 0");
    // The bare text without its three-character tail is outside the ring and comes back unchanged,
    // like a report.
    QCOMPARE(nextCaption(moving), moving);
}

void ProgressTest::percentages_data()
{
    QTest::addColumn<double>("barWidth");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("texts");

    // Percentages are cut, not rounded: 5090 of 7635 is 66.7 and shows 66. The final step reaches
    // 10180, over 100, and shows the capped text without a leading blank.
    QTest::newRow("three entries") << 7635.0 << 2545 << 3 << QStringList{" 33%", " 66%", " 100%", "100%"};
    // The loop does not run, and the final step gives exactly 100, which is not capped and keeps
    // its blank.
    QTest::newRow("empty list") << 7635.0 << 7635 << 0 << QStringList{" 100%"};
    // 7635 / 7 is cut to 1090, so seven steps reach 7630, or 99%.
    QTest::newRow("step rounded down")
        << 7635.0 << 1090 << 7 << QStringList{" 14%", " 28%", " 42%", " 57%", " 71%", " 85%", " 99%", "100%"};
    // A bar of width 0 must give 0 and not the result of 0 / 0.
    QTest::newRow("no bar") << 0.0 << 0 << 1 << QStringList{" 0%", " 0%"};
}

void ProgressTest::percentages()
{
    QFETCH(double, barWidth);
    QFETCH(int, step);
    QFETCH(int, entries);
    QFETCH(QStringList, texts);

    QStringList shown;
    double width = 0;
    for (int entry = 0; entry < entries; ++entry) {
        width += step;
        shown << percentText(percentOf(width, barWidth));
    }
    // The finish adds one more step of its own after the last entry.
    width += step;
    shown << finalPercentText(percentOf(width, barWidth));
    QCOMPARE(shown, texts);
}

void ProgressTest::colors()
{
    const std::uint32_t design = 0xFFC0C0;
    std::uint32_t color = design;
    // Each step adds 5: twelve make 60, or 0x3C, which takes the low byte from 0xC0 to 0xFC.
    for (int entry = 0; entry < 12; ++entry)
        color = nextBarColor(color);
    QCOMPARE(color, 0xFFC0FCu);
    QCOMPARE(nextBarColor(color), 0xFFC101u);  // red 1 after the carry into green 193
    QCOMPARE(finalBarColor(color), 0xFFC101u); // the cap applies only above 0xFFC0FC
    // The cap looks at the colour passed in, not at the sum: 0xFFC0FC still moves on by 5, while
    // 0xFFC101 is set back.
    QCOMPARE(finalBarColor(0xFFC101u), 0xFFC0FCu);
    QCOMPARE(finalBarColor(design), design + 5);
}

QTEST_GUILESS_MAIN(ProgressTest)
#include "tst_progress.moc"
