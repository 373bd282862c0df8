// The run's life from the job start-up found to the window's close, without a window: what the user does,
// and the phases, exit statuses and beeps that follow. The run engine's own rules are tested in
// tests/conversion.
#include "convertertestbed.h"
#include "lifecycle/runlifecycle.h"
#include "startup/startup.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace batchconv;
using lifecycle::Phase;
using lifecycle::RunLifecycle;

namespace {

// Gives phases as words, so that the phases entered can be compared with a row's list of strings
// and a mismatch prints readable names.
QString phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Ready:
        return QStringLiteral("ready");
    case Phase::Running:
        return QStringLiteral("running");
    case Phase::Stopping:
        return QStringLiteral("stopping");
    case Phase::Reporting:
        return QStringLiteral("reporting");
    case Phase::Closed:
        return QStringLiteral("closed");
    }
    // Reached by a value outside the five cases; no row expects "?", so such a phase fails the
    // comparison.
    return QStringLiteral("?");
}

} // namespace

// One data-driven test: each row of phases_data() is a small script of user steps with the results
// it must give, and phases() plays it. Qt Test calls init() and cleanup() around every row, so
// rows do not depend on each other's files or environment.
class RunLifecycleTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void phases_data();
    void phases();

private:
    // Made anew by init() for each row. It holds the pictures and the record of converter calls,
    // so a call count starts from nothing.
    std::unique_ptr<test::RunFolders> m_folders;
};

void RunLifecycleTest::init()
{
    m_folders = std::make_unique<test::RunFolders>();
    QVERIFY(m_folders->isValid());
    // The row with slow1.bmp and slow2.bmp waits for two converter calls while both still sleep,
    // so it needs two conversions at a time; with one job its expected count of 0 of 2 would not
    // hold.
    qputenv("BATCHCONV_JOBS", "2");
    // A trash of the test's own, on the file system of the pictures.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folders->filePath("data")));
}

// A failed check returns from phases() early, so the variables are taken back here, which runs
// either way. BATCHCONV_LEFT_OUT is set by a row that needs it; left in place, it would add a
// failed name to the rows after it.
void RunLifecycleTest::cleanup()
{
    m_folders.reset();
    qunsetenv("BATCHCONV_JOBS");
    qunsetenv("BATCHCONV_LEFT_OUT");
    qunsetenv("XDG_DATA_HOME");
}

// Each row gives its values in the order of the columns. statusNow must hold one number per step,
// setup and waiting steps included: "trash", "convert", "wait" goes with 0, 1, 0, where 1 is the
// status of a run not yet finished.
void RunLifecycleTest::phases_data()
{
    QTest::addColumn<QString>("mode");          ///< "list", "single" (the first entry) or "none"
    QTest::addColumn<QStringList>("entries");   ///< "name=script", written beside each other
    QTest::addColumn<QStringList>("existing");  ///< other files there before the run
    QTest::addColumn<QString>("leftOut");       ///< as a file manager's helper hands it over
    QTest::addColumn<QStringList>("steps");     ///< what the user does, and what the test waits for
    QTest::addColumn<QStringList>("phases");    ///< the phases entered, in order
    QTest::addColumn<QList<int>>("statusNow");  ///< the exit status after each step
    QTest::addColumn<QList<int>>("closedWith"); ///< the statuses the window was closed with
    QTest::addColumn<QString>("summary");       ///< of the report shown; empty: none shown
    QTest::addColumn<int>("calls");             ///< converter runs
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QStringList>("notices"); ///< the desktop notifications posted

    // The part before the first '=' is the file's name and the rest its contents, which tell the
    // test's converter what to do.
    const QStringList two{"a.bmp=picture", "b.bmp=picture"};
    const QStringList none;

    // In mode "none" the command line names a file that was not written. The press then goes
    // straight to closed, with no running phase and status 0.
    QTest::newRow("nothing to convert: the button closes")
        << "none" << QStringList{"a.bmp=picture"} << none << "" << QStringList{"convert"}
        << QStringList{"closed"} << QList<int>{0} << QList<int>{0} << "" << 0 << 0 << QStringList{};
    QTest::newRow("nothing to convert: closing the window")
        << "none" << QStringList{"a.bmp=picture"} << none << "" << QStringList{"close"}
        << QStringList{"closed"} << QList<int>{0} << QList<int>{0} << "" << 0 << 0 << QStringList{};
    // The status is 1 right after the press, since ending there would leave the job undone, and
    // drops to 0 once both entries are converted. A clean run shows no report and posts a notice
    // instead.
    QTest::newRow("a list that converts closes by itself")
        << "list" << two << none << "" << QStringList{"convert", "wait"} << QStringList{"running", "closed"}
        << QList<int>{1, 0} << QList<int>{0} << "" << 2 << 0 << QStringList{"Converted 2 pictures to jpg"};
    // The report keeps the window open, so the last "convert" is the press that closes it. The
    // good entry still runs after or beside the bad one: two calls, one failure, status 1.
    QTest::newRow("a failure is reported; the button then closes, failing")
        << "list" << QStringList{"bad.bmp=stderr=cannot-decode exit=4", "good.bmp=picture"} << none << ""
        << QStringList{"convert", "wait", "convert"} << QStringList{"running", "reporting", "closed"}
        << QList<int>{1, 1, 1} << QList<int>{1} << "Converted 1, skipped 0, failed 1" << 2 << 0
        << QStringList{};
    QTest::newRow("a failure is reported; closing the window fails too")
        << "list" << QStringList{"bad.bmp=stderr=cannot-decode exit=4", "good.bmp=picture"} << none << ""
        << QStringList{"convert", "wait", "close"} << QStringList{"running", "reporting", "closed"}
        << QList<int>{1, 1, 1} << QList<int>{1} << "Converted 1, skipped 0, failed 1" << 2 << 0
        << QStringList{};
    // Converter exit status 6 counts as converted, unlike the 4 of the rows above. The report is
    // shown for the kept source, but the status falls to 0.
    QTest::newRow("a kept source is reported, yet nothing failed")
        << "list" << QStringList{"anim.gif=stderr=only_the_first_of_3_frames_fits_jpg exit=6"} << none << ""
        << QStringList{"convert", "wait", "close"} << QStringList{"running", "reporting", "closed"}
        << QList<int>{1, 0, 0} << QList<int>{0}
        << "Converted 1, skipped 0, failed 0; 1 source kept: first frame only" << 1 << 0 << QStringList{};
    // No waiting step stands between the press and the close, and the row expects that no
    // converter was started. The status stays 1 because the job was left undone.
    QTest::newRow("closed before any entry ran")
        << "list" << two << none << "" << QStringList{"convert", "close", "wait"}
        << QStringList{"running", "stopping", "closed"} << QList<int>{1, 1, 1} << QList<int>{1} << "" << 0
        << 0 << QStringList{};
    // "converting" waits for the first converter call, so the close falls into the 500 ms sleep.
    // The entry is the whole job, so its finishing brings the status from 1 to 0; no notice
    // follows a window closed by hand.
    QTest::newRow("closed while the last entry converts: it finishes, nothing is undone")
        << "list" << QStringList{"slow.bmp=sleep=500"} << none << ""
        << QStringList{"convert", "converting", "close", "wait"}
        << QStringList{"running", "stopping", "closed"} << QList<int>{1, 1, 1, 0} << QList<int>{0} << "" << 1
        << 0 << QStringList{};
    // The second press enters no phase and starts no converter: one call, one running phase.
    QTest::newRow("a second press during the run is ignored")
        << "list" << QStringList{"slow.bmp=sleep=300"} << none << ""
        << QStringList{"convert", "convert", "wait"} << QStringList{"running", "closed"}
        << QList<int>{1, 1, 0} << QList<int>{0} << "" << 1 << 0 << QStringList{"Converted 1 picture to jpg"};
    // The run has closed the window by the end of "wait"; the close and the press after it must
    // not ask for a second close, so closedWith holds a single 0.
    QTest::newRow("a closed window closes once")
        << "list" << two << none << "" << QStringList{"convert", "wait", "close", "convert"}
        << QStringList{"running", "closed"} << QList<int>{1, 0, 0, 0} << QList<int>{0} << "" << 2 << 0
        << QStringList{"Converted 2 pictures to jpg"};
    QTest::newRow("a single file converts and closes")
        << "single" << QStringList{"beach.bmp=picture"} << none << "" << QStringList{"convert", "wait"}
        << QStringList{"running", "closed"} << QList<int>{1, 0} << QList<int>{0} << "" << 1 << 0
        << QStringList{"Converted 1 picture to jpg"};
    QTest::newRow("a single file that fails is reported")
        << "single" << QStringList{"beach.bmp=stderr=not-a-picture exit=4"} << none << ""
        << QStringList{"convert", "wait", "close"} << QStringList{"running", "reporting", "closed"}
        << QList<int>{1, 1, 1} << QList<int>{1} << "Converted 0, skipped 0, failed 1" << 1 << 0
        << QStringList{};
    // A skip is no failure, yet it is read before the window closes; a list entry's is heard too.
    QTest::newRow("a single file whose destination exists is reported without a beep")
        << "single" << QStringList{"beach.bmp=picture"} << QStringList{"beach.jpg"} << ""
        << QStringList{"convert", "wait", "close"} << QStringList{"running", "reporting", "closed"}
        << QList<int>{1, 0, 0} << QList<int>{0} << "Converted 0, skipped 1, failed 0" << 0 << 0
        << QStringList{};
    // a.jpg is there before the run, so a.bmp is skipped without a converter call and b.bmp gives
    // the one call. The beep belongs to the list; the single file above is skipped in silence.
    QTest::newRow("a list entry whose destination exists is skipped with a beep and reported")
        << "list" << two << QStringList{"a.jpg"} << "" << QStringList{"convert", "wait", "convert"}
        << QStringList{"running", "reporting", "closed"} << QList<int>{1, 0, 0} << QList<int>{0}
        << "Converted 1, skipped 1, failed 0" << 1 << 1 << QStringList{};
    // The leading 0 is the status after "trash", which sets an option while the run is still
    // ready.
    QTest::newRow("Delete After to the trash: the notice says where the sources went")
        << "list" << two << none << "" << QStringList{"trash", "convert", "wait"}
        << QStringList{"running", "closed"} << QList<int>{0, 1, 0} << QList<int>{0} << "" << 2 << 0
        << QStringList{"Converted 2 pictures to jpg; sources moved to the trash"};
    QTest::newRow("Delete After for good: the notice says so")
        << "single" << QStringList{"beach.bmp=picture"} << none << ""
        << QStringList{"delete", "convert", "wait"} << QStringList{"running", "closed"} << QList<int>{0, 1, 0}
        << QList<int>{0} << "" << 1 << 0 << QStringList{"Converted 1 picture to jpg; source deleted"};
    // Converted to jpg, a.jpg is its own destination. Both entries call the converter, but the
    // notice counts one as converted and the other as re-encoded.
    QTest::newRow("a source re-encoded in place is counted apart")
        << "list" << QStringList{"a.jpg=picture", "b.bmp=picture"} << none << ""
        << QStringList{"overwrite", "convert", "wait"} << QStringList{"running", "closed"}
        << QList<int>{0, 1, 0} << QList<int>{0} << "" << 2 << 0
        << QStringList{"Converted 1 picture to jpg, 1 re-encoded in place"};
    // Three entries go in, the two pictures and nothere.bmp. The missing one counts as failed
    // without a converter call, so calls stays at 2.
    QTest::newRow("a typed entry that names nothing fails the run")
        << "list" << two << none << "" << QStringList{"type missing", "convert", "wait", "close"}
        << QStringList{"running", "reporting", "closed"} << QList<int>{0, 1, 1, 1} << QList<int>{1}
        << "Converted 2, skipped 0, failed 1" << 2 << 0 << QStringList{};
    // The doubled backslash puts a backslash and the letter n into the variable, not a line break.
    // The name adds one failure to the summary though the one listed picture converts.
    QTest::newRow("names left out fail the run from its start")
        << "list" << QStringList{"a.bmp=picture"} << none << "/media/odd\\nname.png"
        << QStringList{"convert", "wait", "convert"} << QStringList{"running", "reporting", "closed"}
        << QList<int>{1, 1, 1} << QList<int>{1} << "Converted 1, skipped 0, failed 1" << 1 << 0
        << QStringList{};
    // Dropping the job leaves the phase at ready with status 0, and the press then closes without
    // a running phase.
    QTest::newRow("after a lock-down the button only closes")
        << "list" << two << none << "" << QStringList{"drop job", "convert"} << QStringList{"closed"}
        << QList<int>{0, 0} << QList<int>{0} << "" << 0 << 0 << QStringList{};
    // "edit" leaves the last source as the sole entry, so b.bmp converts and a.bmp does not: one
    // call.
    QTest::newRow("a list edited before the run: the edit converts")
        << "list" << two << none << "" << QStringList{"edit", "convert", "wait"}
        << QStringList{"running", "closed"} << QList<int>{0, 1, 0} << QList<int>{0} << "" << 1 << 0
        << QStringList{"Converted 1 picture to jpg"};
    // Esc ends the program at once (the platform ends it, not the lifecycle): a run cut short leaves a word
    // on the desktop of how far it got.
    QTest::newRow("Esc during a run: the desktop hears how many were converted")
        << "list" << QStringList{"a.bmp=picture", "b.bmp=picture", "slow.bmp=sleep=1500"} << none << ""
        << QStringList{"convert", "done 2", "calls 3", "escape"} << QStringList{"running"}
        << QList<int>{1, 1, 1, 1} << QList<int>{} << "" << 3 << 0
        << QStringList{"Stopped: converted 2 of 3 pictures"};
    // Converted, its source waiting for the disk to be synced before it goes: converted all the same (the
    // source stays, the run being cut short).
    QTest::newRow("Esc while a converted picture waits for its source's deletion")
        << "list" << QStringList{"a.bmp=picture", "slow.bmp=sleep=1500"} << none << ""
        << QStringList{"delete", "hold syncs", "convert", "syncing", "escape"} << QStringList{"running"}
        << QList<int>{0, 0, 1, 1, 1} << QList<int>{} << "" << 2 << 0
        << QStringList{"Stopped: converted 1 of 2 pictures"};
    // Both entries are asleep when the window is closed, so the phase is stopping when Esc comes.
    // No close is requested, and the notice counts neither picture as converted.
    QTest::newRow("Esc while a closed window waits for its entries in flight")
        << "list" << QStringList{"slow1.bmp=sleep=1500", "slow2.bmp=sleep=1500"} << none << ""
        << QStringList{"convert", "calls 2", "close", "escape"} << QStringList{"running", "stopping"}
        << QList<int>{1, 1, 1, 1} << QList<int>{} << "" << 2 << 0
        << QStringList{"Stopped: converted 0 of 2 pictures"};
    QTest::newRow("Esc during a single file's conversion")
        << "single" << QStringList{"beach.bmp=sleep=1500"} << none << ""
        << QStringList{"convert", "calls 1", "escape"} << QStringList{"running"} << QList<int>{1, 1, 1}
        << QList<int>{} << "" << 1 << 0 << QStringList{"Stopped: converted 0 of 1 picture"};
    // No phase is entered and no notice posted, and the status stays 0 as no run was begun.
    QTest::newRow("Esc before the run: nothing to tell")
        << "list" << two << none << "" << QStringList{"escape"} << QStringList{} << QList<int>{0}
        << QList<int>{} << "" << 0 << 0 << QStringList{};
    QTest::newRow("Esc on the report: it was read, nothing to tell")
        << "list" << QStringList{"bad.bmp=stderr=cannot-decode exit=4"} << none << ""
        << QStringList{"convert", "wait", "escape"} << QStringList{"running", "reporting"}
        << QList<int>{1, 1, 1} << QList<int>{} << "Converted 0, skipped 0, failed 1" << 1 << 0
        << QStringList{};
    // The same edit as above, but after the press: both pictures still convert, so changing the
    // options afterwards must not reach the run.
    QTest::newRow("a list edited during the run: the run keeps what it started with")
        << "list" << two << none << "" << QStringList{"convert", "edit", "wait"}
        << QStringList{"running", "closed"} << QList<int>{1, 1, 0} << QList<int>{0} << "" << 2 << 0
        << QStringList{"Converted 2 pictures to jpg"};
}

// Writes the row's files, lets start-up find the job from the command line, plays the steps and
// then compares what the signals recorded. Whole lists are compared, so a phase or close too many
// fails as surely as one that is missing.
void RunLifecycleTest::phases()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, existing);
    QFETCH(QString, leftOut);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, phases);
    QFETCH(QList<int>, statusNow);
    QFETCH(QList<int>, closedWith);
    QFETCH(QString, summary);
    QFETCH(int, calls);
    QFETCH(int, beeps);
    QFETCH(QStringList, notices);

    const QString pictures = m_folders->pictures + u'/';
    QStringList sources;
    for (const QString &entry : entries) {
        // Cuts at the first '=' alone: "bad.bmp=stderr=cannot-decode exit=4" gives the name
        // bad.bmp and the contents "stderr=cannot-decode exit=4".
        sources << pictures + entry.section(u'=', 0, 0);
        test::writeFile(sources.last(), entry.section(u'=', 1).toUtf8());
    }
    for (const QString &name : existing)
        test::writeFile(pictures + name, "there before");
    // The list file is written in every mode, one path per line, but is named on the command line
    // in mode "list" alone.
    const QString list = m_folders->filePath("cmd0001.tmp");
    test::writeFile(list, (sources.join(u'\n') + u'\n').toUtf8());
    if (!leftOut.isEmpty())
        qputenv("BATCHCONV_LEFT_OUT", leftOut.toUtf8());
    const QString argument = mode == "list"     ? list
                             : mode == "single" ? sources.first()
                                                : pictures + "none.bmp";

    // A sync held by "hold syncs" until the run has been looked at, however the test ends.
    std::atomic<bool> syncing = false;
    // Atomic because the held sync loops on this flag while the test's own thread goes on with the
    // steps; the two must run on different threads.
    std::atomic<bool> syncsReleased = false;
    test::TestPlatform platform({argument}, m_folders->programFolder);
    const startup::StartupState state = startup::computeStartup(platform);
    RunLifecycle run(platform);
    // Declared after run, so it is destroyed before it: on any return, a failed check included,
    // the held sync is let go before the lifecycle is torn down. Placed above run, it could leave
    // the destructor waiting for a sync that nobody releases.
    const auto releaseSyncs = qScopeGuard([&] { syncsReleased = true; });
    QStringList entered;
    QList<int> closes;
    QString reported;
    qsizetype done = 0;
    // Connected before prepare(), so a phase change made there would be recorded too; no row
    // expects one.
    connect(&run, &RunLifecycle::phaseChanged, this, [&](Phase phase) { entered << phaseName(phase); });
    connect(&run, &RunLifecycle::closeRequested, this, [&](int status) { closes << status; });
    connect(&run, &RunLifecycle::reportReady, this,
            [&](const lifecycle::ReportView &report) { reported = report.summary; });
    connect(&run, &RunLifecycle::progressChanged, this,
            [&](const design::ProgressBar &bar) { done = bar.finished; });
    run.prepare(state, 7635);
    QCOMPARE(run.phase(), Phase::Ready);

    lifecycle::ChosenOptions options;
    options.extension = "jpg";
    options.quality = 85;
    options.baseName = state.statusText;
    // The options start with the entries that start-up found. The steps change this local copy,
    // and run gets it when "convert" hands it over.
    options.entries = state.entries;
    QList<int> statuses;
    for (const QString &step : steps) {
        if (step == "convert") {
            run.convert(options);
        } else if (step == "close") {
            run.close();
        } else if (step == "wait") {
            // The macro keeps handling events while it waits, which lets the run go on and its
            // signals arrive. A run that does not leave these two phases within 20 seconds fails
            // the row.
            QTRY_VERIFY_WITH_TIMEOUT(run.phase() != Phase::Running && run.phase() != Phase::Stopping, 20000);
        } else if (step == "converting") {
            QTRY_VERIFY_WITH_TIMEOUT(!m_folders->calls().isEmpty(), 20000);
        } else if (step.startsWith("calls ")) {
            // "calls 3" waits until the count is exactly 3; a count that has already gone past it
            // would time out.
            QTRY_COMPARE_WITH_TIMEOUT(m_folders->calls().size(), step.section(u' ', 1).toInt(), 20000);
        } else if (step.startsWith("done ")) {
            // done holds the finished count of the latest progress signal, so "done 2" waits for
            // two finished entries, not two started ones.
            QTRY_COMPARE_WITH_TIMEOUT(done, step.section(u' ', 1).toInt(), 20000);
        } else if (step == "escape") {
            // The status the program ends with is the one it would end with now, and it stays.
            const int now = run.exitStatusNow();
            QCOMPARE(run.endAtOnce(), now);
        } else if (step == "hold syncs") {
            // Stands in for the platform's disk sync. It first reports that it was reached, which
            // the "syncing" step waits for, and then blocks until the guard above releases it at
            // the end of the row.
            platform.syncInstead = [&](const QStringList &) {
                syncing = true;
                while (!syncsReleased)
                    QThread::msleep(5);
                return QString();
            };
        } else if (step == "syncing") {
            QTRY_VERIFY_WITH_TIMEOUT(syncing, 20000);
        } else if (step == "drop job") {
            run.dropJob();
        } else if (step == "edit") {
            // Replaces the entries in the local options; whether the run sees this depends on
            // "convert" coming later in the row.
            options.entries = {sources.last()};
        } else if (step == "type missing") {
            options.entries = sources + QStringList{pictures + "nothere.bmp"};
        } else if (step == "overwrite") {
            options.overwrite = true;
        } else if (step == "trash") {
            options.deleteMode = conversion::DeleteMode::Trash;
        } else if (step == "delete") {
            options.deleteMode = conversion::DeleteMode::ForGood;
        } else {
            // A misspelt step fails the row instead of being passed over.
            QFAIL(qPrintable("unknown step " + step));
        }
        // Taken after every step, waiting ones included, so the list ends up as long as steps.
        // After "escape" it also shows that the status stays what it was.
        statuses << run.exitStatusNow();
    }

    QCOMPARE(entered, phases);
    QCOMPARE(statuses, statusNow);
    QCOMPARE(closes, closedWith);
    // Without a report, reported is still a null string, which compares equal to the row's empty
    // summary.
    QCOMPARE(reported, summary);
    QCOMPARE(m_folders->calls().size(), calls);
    QCOMPARE(platform.beeps, beeps);
    QCOMPARE(platform.notices, notices);
}

// Runs the tests with a QCoreApplication, which gives the waiting macros their event handling
// without a display.
QTEST_GUILESS_MAIN(RunLifecycleTest)
#include "tst_runlifecycle.moc"
