/*
 * Runs lists of conversion jobs through the engine in a temporary folder, then compares the
 * results, the order of events and the files left on disk. Most tests write pictures whose content
 * is a script for a test converter (how long to sleep, what status to exit with), turn names into
 * jobs with listJobs() and pass them to run(), which hands back a RunRecord. The test converter
 * logs its calls and its starts and ends to two files, and calls() and mostAtOnce() read them.
 * init() must set up folders, logs and environment variables before a picture is written, and it
 * does so anew for each data row. Two tests use the real converter instead.
 */
#include "conversion/runengine.h"
#include "conversion/runreport.h"
#include "convertertestbed.h"
#include "platform/environment.h"
#include "runrecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <unistd.h>

using namespace batchconv;
using namespace batchconv::conversion;
using test::ConverterSetup;
using test::RunRecord;

namespace {

// Far above what the scripts need: four sleeps of 300 ms one after another take 1.2 seconds. A run
// that reaches this limit is stuck, not slow.
constexpr int runTimeoutMs = 30000;

// A missing or unreadable file gives the same empty array as an empty one. That suits /proc, where
// a process may end between being listed and being read; tests that must tell the two apart check
// for the file itself.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** The command lines of this process' children that are converters serving jobs. */
QStringList servingChildren()
{
    // Linux lists children under the thread that started them, so the threads of this process are
    // gone through one by one; asking the main thread alone would miss converters started from
    // another.
    QStringList serving;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The kernel ends the list with a blank. simplified() drops it, so that split() gives no
        // empty last entry.
        for (const QByteArray &child :
             contentOf("/proc/self/task/" + task + "/children").simplified().split(' ')) {
            const QByteArray commandLine = contentOf("/proc/" + QString::fromLatin1(child) + "/cmdline");
            // A thread without children still yields one empty name, and "/proc//cmdline" is then
            // the command line of the kernel. The check on the name keeps that out of the list.
            if (!child.isEmpty() && commandLine.contains("--batchconv-serve=1"))
                serving << QString::fromLocal8Bit(commandLine);
        }
    }
    return serving;
}

/** The most runs of the test converter that were under way at the same moment. */
int mostAtOnce(const QString &activityLog)
{
    // Counts up at a "+" line and down at a "-" line and keeps the peak. With + a, + b, - a, + c,
    // - b, - c the count goes 1, 2, 1, 2, 1, 0 and the result is 2. A log that was not written
    // gives 0.
    int running = 0;
    int most = 0;
    for (const QByteArray &line : contentOf(activityLog).split('\n')) {
        if (line.startsWith('+'))
            most = std::max(most, ++running);
        else if (line.startsWith('-'))
            --running;
    }
    return most;
}

} // namespace

// Qt Test calls initTestCase() once, and init() and cleanup() around every data row, so rows share
// nothing but m_home and the process environment. A function ending in _data supplies the rows for
// the test of the same name.
class RunEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void convertersAtOnceFromTheVariable_data();
    void convertersAtOnceFromTheVariable();
    void convertersAtOnceReadsTheEnvironment();
    void sharedFiles_data();
    void sharedFiles();
    void conflictingJobsKeepTheirOutcome_data();
    void conflictingJobsKeepTheirOutcome();
    void convertersOverlap_data();
    void convertersOverlap();
    void laterJobsPassAWaitingOne();
    void signalsCountEveryJob();
    void entriesReachTheConverterVerbatim();
    void entriesThatNameNoFileFail();
    void existingDestination_data();
    void existingDestination();
    void deletionOnlyAfterVerifiedSuccess_data();
    void deletionOnlyAfterVerifiedSuccess();
    void firstFrameOnlyKeepsTheSource_data();
    void firstFrameOnlyKeepsTheSource();
    void entriesKeepEveryCharacter();
    void stopLetsJobsInFlightFinish();
    void converterThatCannotStart_data();
    void converterThatCannotStart();
    void singleFileJobRunsBesideItsSource();
    void realConverterReportsShortReasons();
    void servedRunsMatchRunsOfTheirOwn_data();
    void servedRunsMatchRunsOfTheirOwn();
    void foreignConverterRunsOncePerPicture();

private:
    QString picture(const QString &name, const QByteArray &script = "picture");
    RunSettings settings(int converters, DeleteMode deleteMode = DeleteMode::Keep,
                         bool overwrite = false) const;
    QList<Job> listJobs(const QStringList &names, const RunSettings &runSettings) const;
    RunRecord run(const QList<Job> &jobs, const RunSettings &runSettings,
                  const std::function<void(RunEngine &, int)> &onReached = {});
    // Follows the desktop trash layout below XDG_DATA_HOME, which initTestCase() points into
    // m_home. The plain name is enough because init() empties the trash first; a leftover of the
    // same name would make the trash store the new file under another one.
    QString trashed(const QString &name) const { return m_home.filePath("data/Trash/files/" + name); }
    // With several converters at once the order of the calls depends on which process logs first,
    // so tests compare sorted lists or single entries.
    QList<QStringList> calls() const { return test::loggedCalls(m_log); }

    // Lives as long as the suite, since HOME and XDG_DATA_HOME point here. What a test leaves in
    // its trash is removed by the next init().
    QTemporaryDir m_home;
    // Replaced by init(): the new folder is created first, then the assignment deletes the old one
    // with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pictures;
    QString m_programFolder;
    QString m_log;
    QString m_activity;
    // New for each row, so counters such as beeps and changes to environmentNow do not carry over
    // to the next test.
    std::unique_ptr<test::TestPlatform> m_platform;
};

void RunEngineTest::initTestCase()
{
    // A trash of our own, on the same file system as the pictures.
    QVERIFY(m_home.isValid());
    // Both variables have to be in place before the first file goes to the trash, otherwise a run
    // with DeleteMode::Trash would fill the trash of the person running the tests.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
    QVERIFY(QDir().mkpath(m_home.filePath("data")));
}

void RunEngineTest::init()
{
    // Comes before TMPDIR is set below, because QTemporaryDir picks its place by that variable.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pictures = m_dir->filePath("pictures");
    m_programFolder = m_dir->filePath("program");
    QVERIFY(QDir().mkpath(m_pictures));
    QVERIFY(QDir().mkpath(m_programFolder));
    test::installFakeConverter(m_programFolder);
    m_log = m_dir->filePath("calls.log");
    m_activity = m_dir->filePath("activity.log");
    qputenv("FAKECONV_LOG", QFile::encodeName(m_log));
    qputenv("FAKECONV_ACTIVITY", QFile::encodeName(m_activity));
    // A value inherited from the calling shell must not reach the test converter.
    qunsetenv("FAKECONV_SCRIPT");
    // Error files go to this test's own folder, out of reach of other suites running at the same time.
    qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
    // The trash is normally a folder, but deletionOnlyAfterVerifiedSuccess() may have left a plain
    // file of that name. The first call removes the folder, the second the file, and each does
    // nothing in the other case.
    QDir(m_home.filePath("data/Trash")).removeRecursively();
    QFile::remove(m_home.filePath("data/Trash"));
    m_platform = std::make_unique<test::TestPlatform>(QStringList{});
}

void RunEngineTest::cleanup()
{
    m_platform.reset();
    qunsetenv("FAKECONV_LOG");
    qunsetenv("FAKECONV_ACTIVITY");
    // Must not stay set: the next init() would create its folder inside this one, and then delete
    // both when m_dir is replaced.
    qunsetenv("TMPDIR");
}

// The script becomes the content of the file, so the picture itself tells the test converter how
// to behave. The name is taken relative to the pictures folder and may hold a subfolder, as in
// "real/c.png".
QString RunEngineTest::picture(const QString &name, const QByteArray &script)
{
    const QString path = m_pictures + u'/' + name;
    test::writeFile(path, script);
    return path;
}

// The common ground of the runs: jpg as target, and the converter from this row's program folder.
// Tests that need a quality, another extension or the real converter change the returned value
// before they build jobs from it.
RunSettings RunEngineTest::settings(int converters, DeleteMode deleteMode, bool overwrite) const
{
    RunSettings runSettings;
    runSettings.extension = QStringLiteral("jpg");
    runSettings.overwrite = overwrite;
    runSettings.deleteMode = deleteMode;
    runSettings.converterPath = converterPath(m_programFolder);
    runSettings.converters = converters;
    return runSettings;
}

// Names are completed to full paths in the pictures folder. An empty name stays empty, since
// adding the folder would turn an empty entry into one that names the folder.
QList<Job> RunEngineTest::listJobs(const QStringList &names, const RunSettings &runSettings) const
{
    QList<Job> jobs;
    for (const QString &name : names)
        jobs << listEntryJob(name.isEmpty() ? name : m_pictures + u'/' + name, runSettings);
    return jobs;
}

// The callback receives the running engine and the index of the job just reached, which lets a
// test act in the middle of a run. Callers check record.ended before the rest, because the other
// fields of an unfinished run prove little.
RunRecord RunEngineTest::run(const QList<Job> &jobs, const RunSettings &runSettings,
                             const std::function<void(RunEngine &, int)> &onReached)
{
    return test::recordRun(*m_platform, jobs, runSettings, onReached, runTimeoutMs);
}

void RunEngineTest::convertersAtOnceFromTheVariable_data()
{
    // The rule behind the rows: a whole number of at least 1, written in digits with blanks
    // allowed around it, wins over the cores. Anything else falls back to the cores, and the
    // result is at least 1.
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<int>("cores");
    QTest::addColumn<int>("expected");

    QTest::newRow("unset: the cores") << QByteArray() << 8 << 8;
    QTest::newRow("empty") << QByteArray("") << 2 << 2;
    QTest::newRow("one: one at a time") << QByteArray("1") << 8 << 1;
    // The cores are a default and not a ceiling: 12 on a machine with 2 gives 12.
    QTest::newRow("more than the cores") << QByteArray("12") << 2 << 12;
    QTest::newRow("blanks around") << QByteArray(" 3\t") << 8 << 3;
    QTest::newRow("zero") << QByteArray("0") << 4 << 4;
    QTest::newRow("negative") << QByteArray("-2") << 4 << 4;
    // Number parsers commonly accept a leading plus sign. With 4 cores the row tells the two
    // readings apart: 2 would mean that the sign was accepted.
    QTest::newRow("a sign") << QByteArray("+2") << 4 << 4;
    QTest::newRow("trailing text") << QByteArray("2x") << 4 << 4;
    QTest::newRow("a fraction") << QByteArray("1.5") << 4 << 4;
    // Beyond the range of a 32-bit int, whose largest value is 2147483647. It has to count as
    // unusable, not wrap around or be cut to the largest value.
    QTest::newRow("overflow") << QByteArray("99999999999") << 4 << 4;
    QTest::newRow("no core count known") << QByteArray() << 0 << 1;
}

void RunEngineTest::convertersAtOnceFromTheVariable()
{
    QFETCH(QByteArray, variable);
    QFETCH(int, cores);
    QFETCH(int, expected);
    QCOMPARE(convertersAtOnce(variable, cores), expected);
}

void RunEngineTest::convertersAtOnceReadsTheEnvironment()
{
    qputenv("BATCHCONV_JOBS", "3");
    QCOMPARE(readProgramEnvironment().convertersAtOnce, 3);
    qunsetenv("BATCHCONV_JOBS");
    // Without the variable the cores decide, with the same lower limit of 1 that the row for an
    // unknown core count checks.
    QCOMPARE(readProgramEnvironment().convertersAtOnce, std::max(1, QThread::idealThreadCount()));
}

void RunEngineTest::sharedFiles_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("otherSource");
    QTest::addColumn<QString>("otherDestination");
    QTest::addColumn<bool>("shared");

    // In the pictures folder: a.png and b.png exist, "linked" is a link to the folder "real",
    // "alias.png" a link to a.png, "hard.png" a second name of b.png, "dangling.jpg" a link to x.jpg.
    QTest::newRow("nothing in common") << "a.png"
                                       << "a.jpg"
                                       << "b.png"
                                       << "b.jpg" << false;
    QTest::newRow("one destination") << "a.png"
                                     << "a.jpg"
                                     << "a.bmp"
                                     << "a.jpg" << true;
    // The destination of one job is the source of the other. If both ran at once, the second could
    // read a.jpg while it is still being written.
    QTest::newRow("destination read by the other") << "a.png"
                                                   << "a.jpg"
                                                   << "a.jpg"
                                                   << "a.gif" << true;
    // The detour leads back to a.png, so comparing the names as text would miss it. The test
    // creates "sub" to make the path resolve on disk.
    QTest::newRow("spelt differently") << "a.png"
                                       << "a.jpg"
                                       << "./sub/../a.png"
                                       << "c.jpg" << true;
    QTest::newRow("source under a linked name") << "a.png"
                                                << "a.jpg"
                                                << "alias.png"
                                                << "alias.jpg" << true;
    // Neither name is a link to the other, so resolving links leaves two different paths. Only the
    // identity of the file behind them shows that they are one.
    QTest::newRow("source under a second hard name") << "b.png"
                                                     << "b.jpg"
                                                     << "hard.png"
                                                     << "hard.jpg" << true;
    // c.jpg does not exist yet, so there is no file to identify. The match has to come from the
    // folder: linked/c.jpg resolves to real/c.jpg.
    QTest::newRow("new destination through a linked folder") << "real/c.png"
                                                             << "real/c.jpg"
                                                             << "linked/c.bmp"
                                                             << "linked/c.jpg" << true;
    // Writing to dangling.jpg would create x.jpg, the destination of the first job, although
    // neither exists beforehand.
    QTest::newRow("new destination through a dangling link") << "x.png"
                                                             << "x.jpg"
                                                             << "y.png"
                                                             << "dangling.jpg" << true;
    // The destinations are equal, yet nothing is shared: an empty entry converts nothing, so it
    // must not hold up or skip another job.
    QTest::newRow("empty source touches nothing") << "a.png"
                                                  << "a.jpg"
                                                  << ""
                                                  << "a.jpg" << false;
}

void RunEngineTest::sharedFiles()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, otherSource);
    QFETCH(QString, otherDestination);
    QFETCH(bool, shared);

    picture("a.png");
    picture("b.png");
    picture("real/c.png");
    QVERIFY(QFile::link(m_pictures + "/real", m_pictures + "/linked"));
    QVERIFY(QFile::link(m_pictures + "/a.png", m_pictures + "/alias.png"));
    // The relative target counts from the folder of the link. x.jpg is not created here, which is
    // what leaves the link dangling.
    QVERIFY(QFile::link("x.jpg", m_pictures + "/dangling.jpg"));
    // QFile::link() makes symbolic links, so the second hard name needs the system call, which
    // returns 0 on success.
    QCOMPARE(::link(QFile::encodeName(m_pictures + "/b.png").constData(),
                    QFile::encodeName(m_pictures + "/hard.png").constData()),
             0);
    QVERIFY(QDir().mkpath(m_pictures + "/sub"));

    // The current folder belongs to the whole process. It is put back before the first comparison,
    // because a failing QCOMPARE leaves the function at once and later tests would start in the
    // wrong folder.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(m_pictures); // relative names count from the current folder
    // The names must be resolved in the constructor: by the time sharesWith() is called the
    // current folder is a different one.
    const JobFiles mine(source, destination);
    const JobFiles theirs(otherSource, otherDestination);
    QDir::setCurrent(previousFolder);
    QCOMPARE(mine.sharesWith(theirs), shared);
    // Asked both ways round, since in some rows the destination of one is the source of the other,
    // and the answer must not depend on which job asks.
    QCOMPARE(theirs.sharesWith(mine), shared);
}

void RunEngineTest::conflictingJobsKeepTheirOutcome_data()
{
    QTest::addColumn<int>("converters");
    QTest::addColumn<QStringList>("files"); ///< "name=script", or "name->target" for a symbolic link
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("present"); ///< "name", or "name<source" for a destination and its source
    QTest::addColumn<QStringList>("absent");

    // The fields stand in the order of the columns after "converters", because the loop below
    // streams them in that order.
    struct Case
    {
        const char *name;
        QStringList files;
        QStringList entries;
        bool overwrite;
        QStringList results;
        QStringList present;
        QStringList absent;
    };
    // In each case the first job sleeps for 300 ms, long enough for a second converter to start on
    // the conflicting job if the engine let it. Sources are deleted after success, which is why
    // the winner's source is listed as absent, and why alias.png leads nowhere once a.png is gone.
    // A destination that the run wrote is not replaced even with overwriting on, while a failed
    // job leaves its destination free.
    const QList<Case> cases{
        {"two sources, one destination: the first converts",
         {"a.png=sleep=300", "a.bmp=picture"},
         {"a.png", "a.bmp"},
         true,
         {"converted", "skipped: written earlier in this run"},
         {"a.jpg<a.png", "a.bmp"},
         {"a.png"}},
        {"a later entry reads an earlier one's destination",
         {"a.png=sleep=300"},
         {"a.png", "a.jpg"},
         true,
         {"converted", "skipped: written earlier in this run"},
         {"a.jpg<a.png"},
         {"a.png"}},
        {"one source under two names",
         {"a.png=sleep=300", "alias.png->a.png"},
         {"a.png", "alias.png"},
         false,
         {"converted", "failed: no such file"},
         {"a.jpg<a.png"},
         {"a.png", "alias.jpg"}},
        {"one destination through a linked folder",
         {"real/a.png=sleep=300", "real/a.bmp=picture", "linked->real"},
         {"real/a.png", "linked/a.bmp"},
         true,
         {"converted", "skipped: written earlier in this run"},
         {"real/a.jpg<real/a.png", "real/a.bmp"},
         {"real/a.png"}},
        {"a failed first entry leaves the name to the next",
         {"a.png=sleep=300 nothing exit=2", "a.bmp=picture"},
         {"a.png", "a.bmp"},
         false,
         {"failed: the converter failed with status 2", "converted"},
         {"a.jpg<a.bmp", "a.png"},
         {"a.bmp"}},
    };
    for (const Case &c : cases) {
        // The outcome must be the same with one, two and four converters: five cases become
        // fifteen rows, and the expected lists do not depend on the number.
        for (const int converters : {1, 2, 4}) {
            QTest::addRow("%s, %d at once", c.name, converters)
                << converters << c.files << c.entries << c.overwrite << c.results << c.present << c.absent;
        }
    }
}

void RunEngineTest::conflictingJobsKeepTheirOutcome()
{
    QFETCH(int, converters);
    QFETCH(QStringList, files);
    QFETCH(QStringList, entries);
    QFETCH(bool, overwrite);
    QFETCH(QStringList, results);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    for (const QString &file : files) {
        // "alias.png->a.png" makes a link alias.png with the target a.png. The target stays
        // relative, so it counts from the folder of the link.
        if (file.contains("->")) {
            const QString link = m_pictures + u'/' + file.section("->", 0, 0);
            QVERIFY(QFile::link(file.section("->", 1), link));
        } else {
            // Only the first equals sign separates: "a.png=sleep=300" gives the name "a.png" and
            // the script "sleep=300".
            picture(file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        }
    }
    // Deleting for good makes a wrong winner visible twice, in the content of the destination and
    // in which source is missing.
    const RunSettings runSettings = settings(converters, DeleteMode::ForGood, overwrite);
    const RunRecord record = run(listJobs(entries, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, results);
    for (const QString &file : present) {
        const QString path = m_pictures + u'/' + file.section(u'<', 0, 0);
        QVERIFY2(QFile::exists(path), qPrintable(file));
        if (file.contains(u'<')) {
            const QString source = m_pictures + u'/' + file.section(u'<', 1);
            // The test converter writes the path of its source into the destination, so the
            // content shows which of the competing jobs produced it.
            QCOMPARE(contentOf(path), "converted from " + QFile::encodeName(source) + '\n');
        }
    }
    for (const QString &file : absent)
        QVERIFY2(!QFileInfo(m_pictures + u'/' + file).exists(), qPrintable(file));
}

void RunEngineTest::convertersOverlap_data()
{
    QTest::addColumn<int>("converters");
    QTest::addColumn<int>("mostAtOnce");
    QTest::newRow("one at a time") << 1 << 1;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("three") << 3 << 3;
    // Four jobs cannot keep eight converters busy, so the peak is 4.
    QTest::newRow("more than there are jobs") << 8 << 4;
}

void RunEngineTest::convertersOverlap()
{
    QFETCH(int, converters);
    QFETCH(int, mostAtOnce);
    const QStringList names{"p1.png", "p2.png", "p3.png", "p4.png"};
    // The sleep keeps the first converter running until the others have started. Without it a
    // quick one could end early and the peak would fall short of the limit.
    for (const QString &name : names)
        picture(name, "sleep=300");
    const RunSettings runSettings = settings(converters);
    const RunRecord record = run(listJobs(names, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, QStringList(names.size(), "converted"));
    // The leading colons reach the function, which the local variable of the same name hides. The
    // comparison is exact: a lower peak means slots left idle, a higher one a broken limit.
    QCOMPARE(::mostAtOnce(m_activity), mostAtOnce);
}

void RunEngineTest::laterJobsPassAWaitingOne()
{
    // a.bmp waits for a.png, which shares its destination; b.png shares nothing and need not wait.
    picture("a.png", "sleep=500");
    // Its destination is a.jpg as well, so it may not start beside a.png, even though overwriting
    // is on and a second converter is free.
    picture("a.bmp");
    picture("b.png");
    const RunSettings runSettings = settings(2, DeleteMode::Keep, true);
    const RunRecord record = run(listJobs({"a.png", "a.bmp", "b.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, (QStringList{"converted", "skipped: written earlier in this run", "converted"}));
    const QStringList activity =
        QString::fromLocal8Bit(contentOf(m_activity)).split('\n', Qt::SkipEmptyParts);
    // Two runs with a start and an end each. A third run would mean that a.bmp was converted
    // instead of skipped.
    QCOMPARE(activity.size(), 4);
    QVERIFY(activity.indexOf("+ " + m_pictures + "/b.png") < activity.indexOf("- " + m_pictures + "/a.png"));
    // a.bmp is reached in its turn but settled only after a.png ends, which is why "finished 2"
    // comes first and "finished 1" last.
    QCOMPARE(record.events, (QStringList{"reached 0", "reached 1", "reached 2", "finished 2", "finished 0",
                                         "finished 1", "end"}));
}

void RunEngineTest::signalsCountEveryJob()
{
    picture("skip.png");
    // With overwriting off, this file causes the skip of skip.png.
    picture("skip.jpg", "old");
    picture("slow.png", "sleep=300");
    picture("broken.png", "exit=3");
    picture("quick.png");
    // Empty entries stand at both ends, and missing.png in the middle never gets to a converter
    // either. Jobs that end without a process must be counted like the others, also when they come
    // first or last.
    const QStringList names{"", "skip.png", "slow.png", "missing.png", "broken.png", "quick.png", ""};
    const RunSettings runSettings = settings(2);
    const RunRecord record = run(listJobs(names, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results,
             (QStringList{"empty", "skipped: exists; Overwrite is off", "converted", "failed: no such file",
                          "failed: the converter failed with status 3", "converted", "empty"}));
    // Reached in list order, each before it finishes; one finish per job; the end once, last.
    QStringList reached;
    for (const QString &event : record.events) {
        if (event.startsWith("reached"))
            reached << event;
    }
    QCOMPARE(reached, (QStringList{"reached 0", "reached 1", "reached 2", "reached 3", "reached 4",
                                   "reached 5", "reached 6"}));
    for (int index = 0; index < names.size(); ++index) {
        const QString finish = QString("finished %1").arg(index);
        QCOMPARE(record.events.count(finish), 1);
        // Jobs may finish in another order than they were reached, so only the order within each
        // job is checked.
        QVERIFY(record.events.indexOf(QString("reached %1").arg(index)) < record.events.indexOf(finish));
    }
    QCOMPARE(record.events.count("end"), 1);
    // Seven jobs give 7 reached, 7 finished and 1 end: 15 events and nothing besides.
    QCOMPARE(record.events.size(), 2 * names.size() + 1);
    QCOMPARE(record.events.last(), "end");
    QVERIFY(record.allJobsDone);
    // slow.png and quick.png converted, skip.png skipped, missing.png and broken.png failed. The
    // two empty entries appear in none of the counts.
    QCOMPARE(record.summary, "Converted 2, skipped 1, failed 2");
}

// Feeds names full of shell syntax, quotes, blanks and a leading dash through the engine and
// compares the arguments the converter logged with the names as they were written.
void RunEngineTest::entriesReachTheConverterVerbatim()
{
    // Nothing reaches a shell, and a relative entry counts from the current folder.
    const QStringList names{"a;b.png", "$(touch pwned).png", "q'\"uote.png", "-lead.png",
                            "my photos/a.b.tif"};
    for (const QString &name : names)
        picture(name);
    RunSettings runSettings = settings(2);
    runSettings.quality = 85;
    QList<Job> jobs;
    for (const QString &name : names)
        jobs << listEntryJob(name, runSettings);
    // The jobs hold bare names, so the pictures folder has to be current while they run. It is
    // restored before the first check that could leave the function.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(m_pictures);
    const RunRecord record = run(jobs, runSettings);
    QDir::setCurrent(previousFolder);

    QVERIFY(record.ended);
    QCOMPARE(record.results, QStringList(names.size(), "converted"));
    QList<QStringList> expected;
    // An entry that starts like an option reaches it as a path all the same.
    for (const QString &name : names)
        expected << QStringList{QDir(m_pictures).canonicalPath(), name.startsWith('-') ? "./" + name : name,
                                "/jpgq=85", "/convert=" + name.chopped(4) + ".jpg"};
    // Two converters log in no fixed order, so both lists are sorted before they are compared. In
    // the expected calls only the last extension gives way: "my photos/a.b.tif" becomes
    // "/convert=my photos/a.b.jpg".
    QList<QStringList> logged = calls();
    std::sort(expected.begin(), expected.end());
    std::sort(logged.begin(), logged.end());
    QCOMPARE(logged, expected);
    // A shell would have run the command inside "$(touch pwned).png" and left this file in the
    // current folder.
    QVERIFY(!QFile::exists(m_pictures + "/pwned"));
}

void RunEngineTest::entriesThatNameNoFileFail()
{
    // A folder that carries the extension of a picture: the name must not decide. /dev/null below
    // exists too, but is not a regular file.
    QVERIFY(QDir().mkpath(m_pictures + "/folder.png"));
    // Longer than a file name may be, so the system refuses the lookup with another error than for
    // a missing file. The reported reason is still the same.
    const QString longEntry = m_pictures + '/' + QString(5000, u'x') + ".png";
    const QStringList entries{m_pictures + "/folder.png", "/dev/null", m_pictures + "/missing.png",
                              longEntry};
    const RunSettings runSettings = settings(2);
    QList<Job> jobs;
    for (const QString &entry : entries)
        jobs << listEntryJob(entry, runSettings);
    const RunRecord record = run(jobs, runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, (QStringList{"failed: not a file", "failed: not a file", "failed: no such file",
                                          "failed: no such file"}));
    // The entries are turned down before a converter is started for them.
    QCOMPARE(calls().size(), 0);
    QCOMPARE(record.summary, "Converted 0, skipped 0, failed 4");
}

void RunEngineTest::existingDestination_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("protected") << false;
    QTest::newRow("overwrite allowed") << true;
}

void RunEngineTest::existingDestination()
{
    QFETCH(bool, overwrite);
    picture("a.bmp");
    picture("a.jpg", "old");
    picture("b.bmp");
    // Deletion is on so that a skipped source that was wrongly removed would show. b.bmp has no
    // conflict and proves that the run goes on after the skip.
    const RunSettings runSettings = settings(2, DeleteMode::ForGood, overwrite);
    const RunRecord record = run(listJobs({"a.bmp", "b.bmp"}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results,
             (QStringList{overwrite ? "converted" : "skipped: exists; Overwrite is off", "converted"}));
    // The engine only reports the skip: whoever runs it decides whether it is heard.
    QCOMPARE(m_platform->beeps, 0);
    // The text "old" survives exactly when overwriting is off; otherwise the converter has
    // replaced it.
    QCOMPARE(contentOf(m_pictures + "/a.jpg") == "old", !overwrite);
    QCOMPARE(QFile::exists(m_pictures + "/a.bmp"), !overwrite); // a skipped source is kept
    QVERIFY(!QFile::exists(m_pictures + "/b.bmp"));
}

void RunEngineTest::deletionOnlyAfterVerifiedSuccess_data()
{
    QTest::addColumn<DeleteMode>("deleteMode");
    QTest::addColumn<bool>("trashFails");
    QTest::newRow("to the trash") << DeleteMode::Trash << false;
    QTest::newRow("for good") << DeleteMode::ForGood << false;
    // The expected outcome is a failure although the picture was converted: the source stays, and
    // DeleteMode::Trash must not turn into a deletion for good.
    QTest::newRow("the trash fails: nothing deleted for good instead") << DeleteMode::Trash << true;
}

void RunEngineTest::deletionOnlyAfterVerifiedSuccess()
{
    QFETCH(DeleteMode, deleteMode);
    QFETCH(bool, trashFails);
    // A plain file occupies the place of the trash folder, so the trash cannot be created and
    // moving a source there fails.
    if (trashFails)
        test::writeFile(m_home.filePath("data/Trash"), "a file where the trash folder belongs");

    // Three converters at once: the failures end while conversions are still under way.
    const QStringList names{"first.png", "status.png", "nothing.png", "empty.png",
                            "crash.png", "same.jpg",   "last.png"};
    picture("first.png", "sleep=400");
    picture("status.png", "sleep=100 stderr=cannot-decode exit=4");
    picture("nothing.png", "sleep=200 nothing");
    picture("empty.png", "empty");
    picture("crash.png", "crash");
    picture("same.jpg", "sleep=100");
    picture("last.png", "sleep=100");
    // Overwriting has to be on because same.jpg is its own destination and therefore already
    // exists.
    const RunSettings runSettings = settings(3, deleteMode, true);
    const RunRecord record = run(listJobs(names, runSettings), runSettings);
    QVERIFY(record.ended);

    const QString converted =
        trashFails ? "failed: converted, but the source could not be moved to the trash" : "converted";
    QCOMPARE(record.results, (QStringList{converted, "failed: cannot-decode",
                                          "failed: the converter wrote no destination file",
                                          "failed: the converter left an empty destination file",
                                          "failed: the converter crashed", "converted in place", converted}));
    // The result holds the bare reason, while the details keep the whole line with the converter's
    // name and the path in front.
    QCOMPARE(record.details[1], "i_view32.exe: " + m_pictures + "/status.png: cannot-decode");
    for (const QString &name : QStringList{"first.png", "last.png"}) {
        QVERIFY(QFile::exists(m_pictures + '/' + QString(name).replace(".png", ".jpg")));
        QCOMPARE(QFile::exists(m_pictures + '/' + name), trashFails);
        // Found in the trash only if the trash was asked for and worked; after a deletion for good
        // there is no copy.
        QCOMPARE(QFile::exists(trashed(name)), deleteMode == DeleteMode::Trash && !trashFails);
    }
    for (const QString &name : QStringList{"status.png", "nothing.png", "empty.png", "crash.png"}) {
        QVERIFY2(QFile::exists(m_pictures + '/' + name), qPrintable(name));
        QVERIFY2(!QFile::exists(trashed(name)), qPrintable(name));
    }
    // Converted in place: the source is the result and stays.
    QCOMPARE(contentOf(m_pictures + "/same.jpg"),
             "converted from " + QFile::encodeName(m_pictures) + "/same.jpg\n");
    // At least two rather than exactly three: the short scripts may end before a third converter
    // has started, and the test needs no more than some overlap.
    QVERIFY(::mostAtOnce(m_activity) >= 2);
}

void RunEngineTest::firstFrameOnlyKeepsTheSource_data()
{
    QTest::addColumn<DeleteMode>("deleteMode");
    QTest::newRow("keep") << DeleteMode::Keep;
    QTest::newRow("to the trash") << DeleteMode::Trash;
    QTest::newRow("for good") << DeleteMode::ForGood;
}

void RunEngineTest::firstFrameOnlyKeepsTheSource()
{
    QFETCH(DeleteMode, deleteMode);
    // anim.gif ends last, after the entries below it have been reported; anim.bmp shares its destination.
    picture("anim.gif", "sleep=500 stderr=only_the_first_of_3_frames_fits_jpg exit=6");
    // Status 6 reports that only the first frame was written. Here no destination was written with
    // it, so the job fails, whereas anim.gif has one and counts as converted with its source kept.
    // Blanks separate the words of a script, so the underscores stand in for those of the message.
    picture("gone.gif", "nothing stderr=only_the_first_of_2_frames_fits_jpg exit=6");
    picture("still.png");
    // Status 6 without a message: the engine has to supply a reason of its own.
    picture("silent.tif", "exit=6");
    picture("anim.bmp");
    const RunSettings runSettings = settings(3, deleteMode, true);
    const RunRecord record = run(
        listJobs({"anim.gif", "gone.gif", "still.png", "silent.tif", "anim.bmp"}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, (QStringList{"kept: only the first of 3 frames fits jpg",
                                          "failed: only the first of 2 frames fits jpg", "converted",
                                          "kept: only the first frame fits the target",
                                          "skipped: written earlier in this run"}));
    QCOMPARE(record.details[0],
             "i_view32.exe: " + m_pictures + "/anim.gif: only the first of 3 frames fits jpg");
    // Converted are anim.gif, still.png and silent.tif, of which the first and the last are the
    // two kept sources. anim.bmp is skipped and gone.gif failed, which makes five entries.
    QCOMPARE(record.summary, "Converted 3, skipped 1, failed 1; 2 sources kept: first frame only");
    // Four lines for five entries: still.png converted without a remark and is left out.
    QCOMPARE(record.reportLines,
             (QStringList{m_pictures + "/anim.gif: kept: only the first of 3 frames fits jpg",
                          m_pictures + "/gone.gif: only the first of 2 frames fits jpg",
                          m_pictures + "/silent.tif: kept: only the first frame fits the target",
                          m_pictures + "/anim.bmp: skipped: written earlier in this run"}));

    // The sources with frames no destination holds stay where they are, whatever the run asked.
    for (const QString &name : QStringList{"anim.gif", "gone.gif", "silent.tif"}) {
        QVERIFY2(QFile::exists(m_pictures + '/' + name), qPrintable(name));
        QVERIFY2(!QFile::exists(trashed(name)), qPrintable(name));
    }
    // The control: an ordinary conversion in the same run still follows the delete mode.
    QCOMPARE(QFile::exists(m_pictures + "/still.png"), deleteMode == DeleteMode::Keep);
    QCOMPARE(QFile::exists(trashed("still.png")), deleteMode == DeleteMode::Trash);
    // A kept entry's destination is the run's own: the later entry does not overwrite it.
    QCOMPARE(contentOf(m_pictures + "/anim.jpg"),
             "converted from " + QFile::encodeName(m_pictures) + "/anim.gif\n");
    QVERIFY(QFile::exists(m_pictures + "/anim.bmp"));
    QVERIFY(QFile::exists(m_pictures + "/silent.jpg"));
    QVERIFY(!QFile::exists(m_pictures + "/gone.jpg"));
}

void RunEngineTest::entriesKeepEveryCharacter()
{
    // A no-break space is not a blank, and a line separator does not end an entry.
    const QString noBreak = "a" + QString(QChar(0x00A0)) + "b.png";
    const QString lineSeparator = "c" + QString(QChar(0x2028)) + "d.png";
    picture(noBreak);
    // This file and the two named "c" and "d.png" are what the entries would hit if a no-break
    // space were turned into a blank or a line separator split an entry in two.
    picture("a b.png");
    picture(lineSeparator);
    picture("c");
    picture("d.png");
    const RunSettings runSettings = settings(2, DeleteMode::ForGood);
    const RunRecord record = run(listJobs({noBreak, lineSeparator}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, (QStringList{"converted", "converted"}));
    QVERIFY(!QFile::exists(m_pictures + '/' + noBreak));
    QVERIFY(!QFile::exists(m_pictures + '/' + lineSeparator));
    QVERIFY(QFile::exists(m_pictures + '/' + QString(noBreak).replace(".png", ".jpg")));
    QVERIFY(QFile::exists(m_pictures + '/' + QString(lineSeparator).replace(".png", ".jpg")));
    for (const QString &untouched : QStringList{"a b.png", "c", "d.png"})
        QVERIFY2(QFile::exists(m_pictures + '/' + untouched), qPrintable(untouched));
    // Three untouched files and two results; the two sources were deleted. A sixth file would be a
    // result under an altered name.
    QCOMPARE(QDir(m_pictures).entryList(QDir::Files).size(), 5);
}

void RunEngineTest::stopLetsJobsInFlightFinish()
{
    // Two convert, a.bmp waits for a.png, c.png has not had its turn when the run is stopped.
    picture("a.png", "sleep=1000");
    picture("a.bmp");
    // Sleeps 300 ms longer than a.png, so that both are still running at the stop and then finish
    // in a known order.
    picture("b.png", "sleep=1300");
    picture("c.png");
    const RunSettings runSettings = settings(2, DeleteMode::Trash, true);
    const QList<Job> jobs = listJobs({"a.png", "a.bmp", "b.png", "c.png"}, runSettings);
    // Index 2 is b.png. When it is reached both converters are taken, so c.png cannot have been
    // reached yet.
    const RunRecord record = run(jobs, runSettings, [&](RunEngine &engine, int index) {
        if (index != 2)
            return;
        // The delay moves the stop out of the callback and into the time when both converters run.
        // The captured references stay valid because run() does not return before the run is over,
        // and with the engine as context the call is dropped if the engine is gone.
        QTimer::singleShot(50, &engine, [&engine, &jobs, &runSettings] {
            engine.stop();
            // A second stop must change nothing: "end" is still expected just once.
            engine.stop();
            engine.start(jobs, runSettings); // ignored: the run has not ended
        });
    });

    QVERIFY(record.ended);
    // An empty string marks a job without a result: a.bmp was waiting and c.png had not been
    // reached.
    QCOMPARE(record.results, (QStringList{"converted", "", "converted", ""}));
    // a.bmp was reached and waits: a stop leaves it unfinished.
    QCOMPARE(record.events,
             (QStringList{"reached 0", "reached 1", "reached 2", "finished 0", "finished 2", "end"}));
    QVERIFY(!record.allJobsDone);
    QCOMPARE(calls().size(), 2);
    // A job in flight is completed in full, including the move of its source to the trash, and not
    // just up to the end of the conversion.
    QVERIFY(QFile::exists(trashed("a.png")) && QFile::exists(trashed("b.png")));
    QVERIFY(QFile::exists(m_pictures + "/a.bmp") && QFile::exists(m_pictures + "/c.png"));
    QVERIFY(!QFile::exists(m_pictures + "/c.jpg"));
}

void RunEngineTest::converterThatCannotStart_data()
{
    QTest::addColumn<ConverterSetup>("setup");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << ConverterSetup::Missing << "no such file";
    QTest::newRow("not executable") << ConverterSetup::NotExecutable << "not executable";
}

void RunEngineTest::converterThatCannotStart()
{
    QFETCH(ConverterSetup, setup);
    QFETCH(QString, why);
    // Replaces the working converter that init() put in the program folder.
    test::installFakeConverter(m_programFolder, setup);
    picture("a.png");
    picture("b.png");
    const RunSettings runSettings = settings(2, DeleteMode::ForGood);
    const RunRecord record = run(listJobs({"a.png", "b.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    const QString reason =
        "failed: the converter could not be started: " + m_programFolder + "/i_view32.exe: " + why;
    // Each job reports the failure itself; the first one does not end the run for the rest.
    QCOMPARE(record.results, (QStringList{reason, reason}));
    // Sources are kept although the run deletes for good, since nothing was converted.
    QVERIFY(QFile::exists(m_pictures + "/a.png") && QFile::exists(m_pictures + "/b.png"));
    QCOMPARE(record.summary, "Converted 0, skipped 0, failed 2");
}

void RunEngineTest::singleFileJobRunsBesideItsSource()
{
    // The converter succeeds but writes to its error output. The text must not turn the result
    // into a failure or be added to it.
    picture("beach.bmp", "stderr=noise");
    RunSettings runSettings = settings(1, DeleteMode::Trash);
    runSettings.extension = "gif";
    // The new name is given without an extension; the one from the settings is added, which makes
    // "beach2" into beach2.gif.
    const Job job = singleFileJob(m_pictures + '/', "beach.bmp", "beach2", runSettings);
    QCOMPARE(job.destination, m_pictures + "/beach2.gif");
    const RunRecord record = run({job}, runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, QStringList{"converted"});
    // The test does not change the current folder, so the logged working folder comes from the
    // job. That is why the destination can be passed as a bare name while the source keeps its
    // full path.
    QCOMPARE(calls(), (QList<QStringList>{{QDir(m_pictures).canonicalPath(), m_pictures + "/beach.bmp",
                                           "/convert=beach2.gif"}}));
    QVERIFY(QFile::exists(m_pictures + "/beach2.gif"));
    QVERIFY(QFile::exists(trashed("beach.bmp")));
}

void RunEngineTest::realConverterReportsShortReasons()
{
    // If the variable is not set the path becomes "/i_view32.exe", and the check below fails and
    // shows it.
    const QString converter = qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe";
    QVERIFY2(QFile::exists(converter), qPrintable(converter));
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QVERIFY(photo.save(m_pictures + "/photo.png"));
    // Text under a picture's extension: the converter has to judge by the content, and its message
    // must come through as the short reason.
    picture("words.png", "Just some words, not a picture.\n");
    RunSettings runSettings = settings(2, DeleteMode::ForGood);
    runSettings.converterPath = converter;
    runSettings.quality = 85;
    const RunRecord record = run(listJobs({"photo.png", "words.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results,
             (QStringList{"converted", "failed: not a picture in a format this converter reads"}));
    QCOMPARE(record.details[1],
             "i_view32.exe: " + m_pictures + "/words.png: not a picture in a format this converter reads");
    // The bytes that open a JPEG file. They show that the picture was really encoded and not just
    // copied under a new extension.
    QVERIFY(contentOf(m_pictures + "/photo.jpg").startsWith("\xFF\xD8\xFF"));
    QVERIFY(!QFile::exists(m_pictures + "/photo.png"));
    QVERIFY(QFile::exists(m_pictures + "/words.png"));
    QVERIFY(!QFile::exists(m_pictures + "/words.jpg"));
}

void RunEngineTest::servedRunsMatchRunsOfTheirOwn_data()
{
    QTest::addColumn<int>("converters");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at once") << 2;
}

void RunEngineTest::servedRunsMatchRunsOfTheirOwn()
{
    // The same list through converters that stay up and through runs of their own: the same results, the same
    // reasons and the same files, down to their bytes and times.
    QFETCH(int, converters);
    const QString converter = qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe";
    QImage photo(64, 48, QImage::Format_RGB32);
    // The products stay within a colour channel: at most 63 * 4 = 252 for red and 47 * 5 = 235 for
    // green, while blue is wrapped to 256. A varied picture makes the comparison of bytes worth
    // more than a single colour would.
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    QVERIFY(photo.save(m_pictures + "/photo.png"));
    // A different picture of the same size, so a converter that stays up and mixed up two jobs
    // would show in the bytes.
    QVERIFY(photo.mirrored().save(m_pictures + "/mirrored.png"));
    // BMP goes to the companion, which a converter that stays up starts as a child of its own.
    QVERIFY(photo.save(m_pictures + "/other.bmp"));
    QVERIFY(photo.save(m_pictures + "/cut.png"));
    {
        QFile cut(m_pictures + "/cut.png");
        // Cuts the end off a valid PNG. The file still starts like a picture and fails later in
        // decoding than words.png does, and the converter has to be fit for the next job
        // afterwards.
        QVERIFY(cut.resize(cut.size() - 30));
    }
    picture("words.png", "Just some words, not a picture.\n");
    const QStringList names{"photo.png", "words.png", "cut.png", "other.bmp", "mirrored.png"};
    RunSettings runSettings = settings(converters, DeleteMode::Keep, true);
    runSettings.converterPath = converter;
    runSettings.quality = 85;

    // What one pass leaves behind: the record, the bytes and times of the destinations by name,
    // and the converters seen serving during the run.
    struct Outcome
    {
        RunRecord record;
        QMap<QString, QByteArray> files;
        QMap<QString, QDateTime> times;
        QStringList serving;
    };
    // Runs the list once in the given mode, collects the destinations and deletes them. The second
    // pass then starts from the same folder as the first, as the sources are kept.
    const auto runOnce = [&](bool served) {
        m_platform->environmentNow.convertersStayUp = served;
        Outcome outcome;
        outcome.record = run(listJobs(names, runSettings), runSettings, [&](RunEngine &, int index) {
            // Late in the run: a process just started may not show its command line yet.
            if (index == names.size() - 1)
                outcome.serving = servingChildren();
        });
        for (const QString &name : QDir(m_pictures).entryList({"*.jpg"}, QDir::Files)) {
            outcome.files.insert(name, contentOf(m_pictures + u'/' + name));
            outcome.times.insert(name, QFileInfo(m_pictures + u'/' + name).lastModified());
            QFile::remove(m_pictures + u'/' + name);
        }
        return outcome;
    };
    const Outcome own = runOnce(false);
    const Outcome served = runOnce(true);

    QVERIFY(own.record.ended);
    QVERIFY(own.serving.isEmpty());
    QVERIFY(!served.serving.isEmpty());
    // The reason for the truncated cut.png is compared with itself here and only checked for being
    // a failure below, so its wording is not fixed. The served run must still give the same text.
    QCOMPARE(own.record.results,
             (QStringList{"converted", "failed: not a picture in a format this converter reads",
                          own.record.results[2], "converted", "converted"}));
    QVERIFY(own.record.results[2].startsWith("failed: "));
    QCOMPARE(served.record.results, own.record.results);
    QCOMPARE(served.record.details, own.record.details);
    QCOMPARE(served.record.reportLines, own.record.reportLines);
    // QMap keeps its keys sorted, so the names come in alphabetical order and not in that of the
    // jobs. The two unreadable pictures leave no file.
    QCOMPARE(served.files.keys(), (QStringList{"mirrored.jpg", "other.jpg", "photo.jpg"}));
    QCOMPARE(served.files, own.files);
    // The two passes write at different moments, so the times can agree only if a destination's
    // time does not come from the moment of writing.
    QCOMPARE(served.times, own.times);
    // The end of the run ends the converters.
    QTRY_VERIFY(servingChildren().isEmpty());
}

void RunEngineTest::foreignConverterRunsOncePerPicture()
{
    // Any other program in the program folder is never started with the serve argument: one run per picture.
    const QStringList names{"a.png", "b.png", "c.png"};
    for (const QString &name : names)
        picture(name);
    const RunRecord record = run(listJobs(names, settings(2)), settings(2));

    QVERIFY(record.ended);
    QCOMPARE(record.results, QStringList(names.size(), "converted"));
    const QList<QStringList> logged = calls();
    // As many calls as pictures: a converter kept up for several jobs would have been started
    // fewer times, and a trial start would add a call.
    QCOMPARE(logged.size(), names.size());
    for (const QStringList &call : logged) {
        // An extra argument such as the one for serving would make the call longer than this.
        QCOMPARE(call.size(), 3); // working folder, source, /convert=
        QVERIFY(names.contains(QFileInfo(call.at(1)).fileName()));
    }
}

// No display is needed, as QImage works without a GUI application. The include below brings in the
// code that moc generates for a class with Q_OBJECT declared in a source file.
QTEST_GUILESS_MAIN(RunEngineTest)
#include "tst_runengine.moc"
