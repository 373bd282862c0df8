// The run's figures reach the screen at a steady pace: a burst of changes is painted twice, the first at once
// and the latest with the next tick, and no change is ever left unpainted.
#include "window/paintpace.h"

#include <QTest>

using namespace batchconv;

class PaintPaceTest : public QObject
{
    Q_OBJECT

private slots:
    void aBurstIsPaintedFirstAndLast();
    void nowAndFlushPaintAtOnce();
};

void PaintPaceTest::aBurstIsPaintedFirstAndLast()
{
    int state = 0;
    QList<int> painted;
    PaintPace pace([&] { painted << state; }, nullptr);
    for (state = 1; state <= 200; ++state)
        pace.changed();
    --state;
    QCOMPARE(painted, QList<int>{1});
    QTRY_COMPARE(painted, (QList<int>{1, 200}));
    // Nothing more changed: the next tick paints nothing, and a change after a quiet while is painted at
    // once.
    QTest::qWait(3 * PaintPace::IntervalMs);
    QCOMPARE(painted.size(), 2);
    state = 201;
    pace.changed();
    QCOMPARE(painted, (QList<int>{1, 200, 201}));
}

void PaintPaceTest::nowAndFlushPaintAtOnce()
{
    int state = 1;
    QList<int> painted;
    PaintPace pace([&] { painted << state; }, nullptr);
    pace.changed();
    state = 2;
    pace.changed();
    state = 3;
    pace.changed(true); // the last figure of a run
    QCOMPARE(painted, (QList<int>{1, 3}));
    state = 4;
    pace.changed();
    pace.flush(); // the window closes or shows its report
    QCOMPARE(painted, (QList<int>{1, 3, 4}));
    pace.flush();
    QTest::qWait(3 * PaintPace::IntervalMs);
    QCOMPARE(painted, (QList<int>{1, 3, 4}));
}

QTEST_GUILESS_MAIN(PaintPaceTest)
#include "tst_paintpace.moc"
