// What a run says on the desktop as its window goes: the notice of a run that went well, and of one ended by
// Esc.
#include "conversion/job.h"
#include "conversion/runreport.h"

#include <QTest>

using namespace batchconv::conversion;

namespace {

/**
 * A report of entries that ended as kinds says, in list order: "converted", "in place", "failed", "skipped",
 * "kept" (converted, its source kept for its frames), "empty"; "kind*N" stands for N of them.
 */
RunReport reportOf(const QStringList &kinds)
{
    RunReport report;
    int position = 0;
    for (const QString &word : kinds) {
        const QString kind = word.section(u'*', 0, 0);
        const int count = word.contains(u'*') ? word.section(u'*', 1).toInt() : 1;
        JobResult result;
        if (kind == "converted" || kind == "in place") {
            result.kind = JobResult::Kind::Converted;
            result.inPlace = kind == "in place";
        } else if (kind == "failed") {
            result = {JobResult::Kind::Failed, "no such file", {}};
        } else if (kind == "skipped") {
            result = {JobResult::Kind::Skipped, "exists; Overwrite is off", {}};
        } else if (kind == "kept") {
            result = {JobResult::Kind::Kept, "kept: only the first of 3 frames fits png", {}};
        } else if (kind != "empty") {
            qFatal("unknown kind %s", qPrintable(kind));
        }
        for (int i = 0; i < count; ++i, ++position)
            report.add(QStringLiteral("/pics/%1.bmp").arg(position), result, position);
    }
    return report;
}

} // namespace

class RunReportTest : public QObject
{
    Q_OBJECT

private slots:
    void doneNotice_data();
    void doneNotice();
    void stoppedNotice_data();
    void stoppedNotice();
};

void RunReportTest::doneNotice_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<DeleteMode>("deleteMode");
    QTest::addColumn<QString>("notice");

    const QStringList twelve{"converted*12"};
    QTest::newRow("sources kept") << twelve << DeleteMode::Keep << "Converted 12 pictures to png";
    QTest::newRow("sources to the trash")
        << twelve << DeleteMode::Trash << "Converted 12 pictures to png; sources moved to the trash";
    QTest::newRow("sources deleted") << twelve << DeleteMode::ForGood
                                     << "Converted 12 pictures to png; sources deleted";
    QTest::newRow("one source to the trash") << QStringList{"converted"} << DeleteMode::Trash
                                             << "Converted 1 picture to png; source moved to the trash";
    QTest::newRow("one source deleted")
        << QStringList{"converted"} << DeleteMode::ForGood << "Converted 1 picture to png; source deleted";
    // A source re-encoded in place holds its result: Delete After leaves it, and the notice says nothing of
    // it.
    QTest::newRow("re-encoded in place, Delete After")
        << QStringList{"in place*8"} << DeleteMode::Trash << "Re-encoded 8 pictures in place as png";
    QTest::newRow("both, Delete After")
        << QStringList{"converted*3", "in place"} << DeleteMode::ForGood
        << "Converted 3 pictures to png, 1 re-encoded in place; sources deleted";
    QTest::newRow("empty lines only") << QStringList{"empty*2"} << DeleteMode::Trash << "";
}

void RunReportTest::doneNotice()
{
    QFETCH(QStringList, kinds);
    QFETCH(DeleteMode, deleteMode);
    QFETCH(QString, notice);
    QCOMPARE(reportOf(kinds).doneNotice("png", deleteMode), notice);
}

void RunReportTest::stoppedNotice_data()
{
    QTest::addColumn<QStringList>("kinds"); ///< of the entries finished when Esc came
    QTest::addColumn<int>("awaiting");      ///< converted, their sources still to be deleted
    QTest::addColumn<int>("entries");       ///< of the run
    QTest::addColumn<QString>("notice");

    QTest::newRow("none finished") << QStringList{} << 0 << 300 << "Stopped: converted 0 of 300 pictures";
    QTest::newRow("66 of 300") << QStringList{"converted*66"} << 0 << 300
                               << "Stopped: converted 66 of 300 pictures";
    QTest::newRow("some converted, their sources still to go")
        << QStringList{"converted*3", "failed"} << 2 << 10 << "Stopped: converted 5 of 10 pictures";
    // Counted are the pictures converted, in place or not, whether their source went or was kept.
    QTest::newRow("every way an entry ends")
        << QStringList{"converted*2", "in place", "kept", "failed", "skipped", "empty"} << 0 << 10
        << "Stopped: converted 4 of 10 pictures";
    QTest::newRow("a single file") << QStringList{} << 0 << 1 << "Stopped: converted 0 of 1 picture";
}

void RunReportTest::stoppedNotice()
{
    QFETCH(QStringList, kinds);
    QFETCH(int, awaiting);
    QFETCH(int, entries);
    QFETCH(QString, notice);
    QCOMPARE(reportOf(kinds).stoppedNotice(entries, awaiting), notice);
}

QTEST_GUILESS_MAIN(RunReportTest)
#include "tst_runreport.moc"
