// The deletion gate: a source goes only when this job wrote its destination, the converter read it back
// whole, and the source is still the file the converter read. Against the test converter where a fault must
// be staged exactly, against the real one where the converter's own checks are the point.
#include "conversion/runengine.h"
#include "conversion/sourcelock.h"
#include "convertertestbed.h"
#include "runrecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace batchconv;
using namespace batchconv::conversion;
using test::RunRecord;

namespace {

// A file that cannot be opened reads as empty, the same as an empty one. The /proc lookups below
// rely on this, since a process can end between being listed and being read.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tests of the converter's own checks put this path into their settings, in place of the one
// in the program folder that settings() fills in.
QString realConverter()
{
    return qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe";
}

/** A photo-like picture, so that its file is not trivially small. */
void makePhoto(const QString &path, int width, int height)
{
    QImage photo(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.setPixel(x, y, qRgb(x * 7 % 256, y * 3 % 256, (x * y + x / 3) % 256));
    // A failed check returns from this helper only: the test is marked as failed, but its caller
    // carries on without the picture.
    QVERIFY(photo.save(path, "PNG"));
}

/** The process ids of this process' children that serve jobs. */
QList<pid_t> servingChildren()
{
    QList<pid_t> serving;
    // Linux lists children per thread, under the thread that started them, so each thread of this
    // process is asked, not just the main one.
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray &child :
             contentOf("/proc/self/task/" + task + "/children").simplified().split(' ')) {
            // Splitting the text of a thread without children still gives one empty part, which
            // must not be looked up as a process id.
            if (!child.isEmpty() &&
                contentOf("/proc/" + QString::fromLatin1(child) + "/cmdline").contains("--batchconv-serve=1"))
                serving << pid_t(child.toInt());
        }
    }
    return serving;
}

// QDir leaves dot files out unless asked for them, hence the flags; the filter then drops the
// ordinary names. An empty list means that no unfinished output was left in the folder.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression("^\\."));
}

} // namespace

// The home folder lasts for the whole test case, while the folders and the platform are made anew
// for each test and each data row. What one test sets on the platform, such as a time limit or a
// replaced sync, therefore never reaches the next.
class DeletionGateTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sourceChangedDuringItsConversionStays_data();
    void sourceChangedDuringItsConversionStays();
    void statusZeroBesideAnOlderDestinationDeletesNothing();
    void entryNamedLikeAnOptionIsAPicture();
    void outputThatDoesNotReadBackKeepsTheSource_data();
    void outputThatDoesNotReadBackKeepsTheSource();
    void endedConverterLeavesNoUnfinishedOutput_data();
    void endedConverterLeavesNoUnfinishedOutput();
    void sourceAnotherCopyConvertsIsLeftToIt();
    void destinationThatDidNotReachTheDiskKeepsItsSource_data();
    void destinationThatDidNotReachTheDiskKeepsItsSource();

private:
    // The bytes written are no image but a script for the test converter, such as "sleep=600" or
    // "nothing". Tests that run the real converter need makePhoto() instead.
    QString picture(const QString &name, const QByteArray &script = "picture");
    RunSettings settings(DeleteMode deleteMode, bool overwrite = false) const;
    QList<Job> listJobs(const QStringList &names, const RunSettings &runSettings) const;
    RunRecord run(const QList<Job> &jobs, const RunSettings &runSettings,
                  const std::function<void(RunEngine &, int)> &onReached = {});
    // Follows the layout of the freedesktop trash under XDG_DATA_HOME, so it holds only while
    // initTestCase() points that variable at the "data" folder in m_home.
    QString trashed(const QString &name) const { return m_home.filePath("data/Trash/files/" + name); }

    QTemporaryDir m_home;
    std::unique_ptr<test::RunFolders> m_folders;
    std::unique_ptr<test::TestPlatform> m_platform;
};

void DeletionGateTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any run, so that sources sent to the trash land in the temporary home and not in
    // that of whoever runs the tests.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
    // A failure here makes Qt Test skip all the tests, which shows a missing converter at once
    // instead of as a row of puzzling results.
    QVERIFY(QFile::exists(realConverter()));
}

void DeletionGateTest::init()
{
    m_folders = std::make_unique<test::RunFolders>();
    QVERIFY(m_folders->isValid());
    m_platform = std::make_unique<test::TestPlatform>(QStringList{});
}

void DeletionGateTest::cleanup()
{
    m_platform.reset();
    m_folders.reset();
}

QString DeletionGateTest::picture(const QString &name, const QByteArray &script)
{
    const QString path = m_folders->pictures + u'/' + name;
    test::writeFile(path, script);
    return path;
}

RunSettings DeletionGateTest::settings(DeleteMode deleteMode, bool overwrite) const
{
    RunSettings runSettings;
    runSettings.extension = QStringLiteral("jpg");
    runSettings.quality = 85;
    runSettings.overwrite = overwrite;
    runSettings.deleteMode = deleteMode;
    // Points at the converter in the test's own program folder; a test that wants the real one
    // overwrites this field before it makes its jobs.
    runSettings.converterPath = converterPath(m_folders->programFolder);
    runSettings.converters = 2;
    return runSettings;
}

// Jobs keep the order of the names, so record.results.at(0) belongs to the first name given, in
// whatever order the jobs finish.
QList<Job> DeletionGateTest::listJobs(const QStringList &names, const RunSettings &runSettings) const
{
    QList<Job> jobs;
    for (const QString &name : names)
        jobs << listEntryJob(m_folders->pictures + u'/' + name, runSettings);
    return jobs;
}

RunRecord DeletionGateTest::run(const QList<Job> &jobs, const RunSettings &runSettings,
                                const std::function<void(RunEngine &, int)> &onReached)
{
    return test::recordRun(*m_platform, jobs, runSettings, onReached, 60000);
}

void DeletionGateTest::sourceChangedDuringItsConversionStays_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<DeleteMode>("deleteMode");
    QTest::addColumn<QString>("reason");

    // Three changes in two delete modes give six rows. The expected reason depends on the change
    // alone: a new file under the old name is told apart from the same name with other content.
    for (const DeleteMode mode : {DeleteMode::Trash, DeleteMode::ForGood}) {
        const char *how = mode == DeleteMode::Trash ? "to the trash" : "for good";
        // As an editor saves: a new file renamed over the old name.
        QTest::addRow("replaced, %s", how)
            << "replaced" << mode << "kept: the source was replaced during its conversion";
        QTest::addRow("grown, %s", how)
            << "grown" << mode << "kept: the source changed during its conversion";
        // The new text "sleep=601" is nine bytes long, just like "sleep=600", so the size alone
        // cannot give this change away; "grown" covers the case where it can.
        QTest::addRow("rewritten, %s", how)
            << "rewritten" << mode << "kept: the source changed during its conversion";
    }
}

void DeletionGateTest::sourceChangedDuringItsConversionStays()
{
    QFETCH(QString, change);
    QFETCH(DeleteMode, deleteMode);
    QFETCH(QString, reason);
    // The sleep keeps this source's converter busy beyond the 200 ms after which the change is
    // made. A shorter one could let the job end first, and the change would then come too late to
    // be tested.
    const QString large = picture("large.png", "sleep=600");
    picture("small.png");
    const QByteArray newVersion =
        change == "grown" ? QByteArray("sleep=600") + QByteArray(100000, ' ') : QByteArray("sleep=601");
    const RunSettings runSettings = settings(deleteMode);
    const RunRecord record = run(listJobs({"large.png", "small.png"}, runSettings), runSettings,
                                 [&](RunEngine &engine, int index) {
                                     // Only the first job's source is changed; small.png shows
                                     // that the other job runs to its normal end.
                                     if (index != 0)
                                         return;
                                     // While its converter is at work; the gate took its record as the job
                                     // began.
                                     QTimer::singleShot(200, &engine, [&] {
                                         // The rename puts another file under the old name in one
                                         // step, so the path never goes missing. The other changes
                                         // write to the path directly.
                                         if (change == "replaced") {
                                             test::writeFile(large + ".new", newVersion);
                                             QVERIFY(::rename(QFile::encodeName(large + ".new").constData(),
                                                              QFile::encodeName(large).constData()) == 0);
                                         } else {
                                             test::writeFile(large, newVersion);
                                         }
                                     });
                                 });

    QVERIFY(record.ended);
    QCOMPARE(record.results, (QStringList{reason, "converted"}));
    // A converted job adds no line to the report, so the kept source is the only entry.
    QCOMPARE(record.reportLines, QStringList{large + ": " + reason});
    // The new version stays where it was, and nowhere else.
    QCOMPARE(contentOf(large), newVersion);
    // Checked in both modes: moving the new version to the trash would also take it from its
    // place.
    QVERIFY(!QFile::exists(trashed("large.png")));
    // Keeping the source does not undo the conversion: the picture made from the version that was
    // read remains beside it.
    QVERIFY(QFile::exists(m_folders->pictures + "/large.jpg"));
    QVERIFY(!QFile::exists(m_folders->pictures + "/small.png"));
}

void DeletionGateTest::statusZeroBesideAnOlderDestinationDeletesNothing()
{
    // The converter says it converted, but the destination is the file that stood there before the job.
    picture("a.png", "nothing");
    // This older file makes a mere test for existence pass, so the gate has to tell a destination
    // written by this job from one that was already there. Overwriting is switched on below so
    // that the job runs in spite of it.
    picture("a.jpg", "an older picture");
    const RunSettings runSettings = settings(DeleteMode::ForGood, true);
    const RunRecord record = run(listJobs({"a.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results, QStringList{"failed: the converter wrote no new destination file"});
    QVERIFY(QFile::exists(m_folders->pictures + "/a.png"));
    QCOMPARE(contentOf(m_folders->pictures + "/a.jpg"), "an older picture");
}

void DeletionGateTest::entryNamedLikeAnOptionIsAPicture()
{
    // A picture called --help beside an older --help.jpg, named by the list as it stands, relative.
    makePhoto(m_folders->pictures + "/--help", 64, 48);
    picture("--help.jpg", "an older picture");
    RunSettings runSettings = settings(DeleteMode::ForGood, true);
    // The real converter's reading of its arguments is the point here, so the scripted one would
    // prove nothing.
    runSettings.converterPath = realConverter();
    // The entry is relative, so it is resolved against the current folder. That folder belongs to
    // the whole process, and it is put back before the first check, because a failing check would
    // return early and leave later tests in the wrong place.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(m_folders->pictures);
    const RunRecord record = run({listEntryJob("--help", runSettings)}, runSettings);
    QDir::setCurrent(previousFolder);

    QVERIFY(record.ended);
    QCOMPARE(record.results, QStringList{"converted"});
    // The older file held plain text and has no size as an image, so 64 by 48 shows that it was
    // replaced by a conversion of this very picture.
    QCOMPARE(QImage(m_folders->pictures + "/--help.jpg").size(), QSize(64, 48));
    QVERIFY(!QFile::exists(m_folders->pictures + "/--help"));
}

void DeletionGateTest::outputThatDoesNotReadBackKeepsTheSource_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<DeleteMode>("deleteMode");
    QTest::addColumn<QString>("result");

    // Only the start of the message: the converter's own words follow it and are not pinned down,
    // which is why the test compares with startsWith().
    const QString lost = "failed: the written file is not whole: ";
    QTest::newRow("served, deleted for good") << true << DeleteMode::ForGood << lost;
    QTest::newRow("served, to the trash") << true << DeleteMode::Trash << lost;
    QTest::newRow("runs of their own, deleted for good") << false << DeleteMode::ForGood << lost;
    // Nothing depends on the output: it is not read back, and the loss goes unseen, as with any program.
    QTest::newRow("served, kept") << true << DeleteMode::Keep << "converted";
}

void DeletionGateTest::outputThatDoesNotReadBackKeepsTheSource()
{
    QFETCH(bool, served);
    QFETCH(DeleteMode, deleteMode);
    QFETCH(QString, result);
    // A disk that drops what is written past its first kilobyte and says it wrote it.
    const test::ConverterFaults faults{{"BATCHCONV_TEST_LOSE_WRITES_AT", "1024"}};
    // Chooses between converters that stay up and serve several jobs and one run per job. Reading
    // the output back has to work in both ways.
    m_platform->environmentNow.convertersStayUp = served;
    // The pictures must be large enough for their JPEGs to exceed 1024 bytes, or no write would be
    // lost and the rows that expect a failure would see a success.
    makePhoto(m_folders->pictures + "/a.png", 320, 240);
    makePhoto(m_folders->pictures + "/b.png", 240, 320);
    RunSettings runSettings = settings(deleteMode);
    runSettings.converterPath = realConverter();
    const RunRecord record = run(listJobs({"a.png", "b.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    QCOMPARE(record.results.size(), 2);
    for (const QString &name : {QString("a.png"), QString("b.png")}) {
        const QString outcome = record.results.at(name == "a.png" ? 0 : 1);
        QVERIFY2(outcome.startsWith(result), qPrintable(outcome));
        QVERIFY(QFile::exists(m_folders->pictures + u'/' + name));
        QVERIFY(!QFile::exists(trashed(name)));
        // A file that failed the reading back is removed again, so a destination is left only in
        // Keep mode, where the job counts as converted.
        QCOMPARE(QFile::exists(m_folders->pictures + u'/' + QString(name).replace(".png", ".jpg")),
                 deleteMode == DeleteMode::Keep);
    }
    QCOMPARE(hiddenFiles(m_folders->pictures), QStringList());
}

void DeletionGateTest::endedConverterLeavesNoUnfinishedOutput_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("reason");
    // Stopped with what it started (a jp2 is its companion's): the time limit ends it, and it and its
    // companion must be continued to act on their end.
    QTest::newRow("stopped past its time limit")
        << int(SIGSTOP) << "failed: the converter took longer than 2 s and was stopped";
    // Killed: it cannot clean up; whoever ran it must.
    QTest::newRow("killed") << int(SIGKILL) << "failed: the converter crashed";
}

void DeletionGateTest::endedConverterLeavesNoUnfinishedOutput()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, reason);
    // The row for the stopped converter expects "2 s" in its message, so the two have to be
    // changed together.
    m_platform->environmentNow.converterTimeoutMs = 2000;
    // JPEG 2000 is encoded whole before it is written: the unfinished file stands there for a while.
    makePhoto(m_folders->pictures + "/large.png", 2400, 1800);
    makePhoto(m_folders->pictures + "/small.png", 32, 24);
    RunSettings runSettings = settings(DeleteMode::ForGood);
    runSettings.converterPath = realConverter();
    runSettings.extension = "jp2";
    // With a single converter, small.png waits until large.png is done with. The process found
    // below is thus the one at work on large.png, and small.png shows that the run recovers and
    // goes on.
    runSettings.converters = 1;
    // Stays 0 until a signal has been sent; written by the timer below and read once the run is
    // over.
    pid_t converterGroup = 0;
    const RunRecord record = run(listJobs({"large.png", "small.png"}, runSettings), runSettings,
                                 [&](RunEngine &engine, int index) {
                                     if (index != 0)
                                         return;
                                     // A child of the engine, so it goes with the engine at the
                                     // latest and cannot fire after the run's locals are gone.
                                     auto *poll = new QTimer(&engine);
                                     QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
                                         const QList<pid_t> serving = servingChildren();
                                         // Waits for both a serving process and a dot file in the
                                         // folder, which is the output being written. A signal
                                         // sent earlier would end the converter before there was
                                         // anything to clean up.
                                         if (serving.isEmpty() || hiddenFiles(m_folders->pictures).isEmpty())
                                             return;
                                         // The negative number in the call below addresses a whole
                                         // process group, companion included. This needs the
                                         // converter to lead a group of its own, with its process
                                         // id as the group's id.
                                         converterGroup = serving.constFirst();
                                         ::kill(-converterGroup, signalNumber);
                                         // One signal only: a further tick could find the
                                         // converter at work on small.png and end that one too.
                                         poll->stop();
                                     });
                                     poll->start(10);
                                 });

    QVERIFY(record.ended);
    // Proves that the signal was sent at all. It also guards the last check, where a group of 0
    // would ask about the test's own process group.
    QVERIFY(converterGroup > 0);
    QCOMPARE(record.results.constFirst(), reason);
    QCOMPARE(record.results.constLast(), "converted");
    QVERIFY(QFile::exists(m_folders->pictures + "/large.png"));
    QVERIFY(!QFile::exists(m_folders->pictures + "/large.jp2"));
    QCOMPARE(hiddenFiles(m_folders->pictures), QStringList());
    // Nothing of the ended converter lives on, stopped or not.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(-converterGroup, 0) != 0 && errno == ESRCH, 5000);
}

void DeletionGateTest::sourceAnotherCopyConvertsIsLeftToIt()
{
    // Another copy of the program on the same list holds a.png's claim while it converts it.
    picture("a.png", "sleep=300");
    picture("b.png");
    // Stands in for the other copy: the claim is held until the test returns, so a.png stays taken
    // throughout the run.
    const std::unique_ptr<SourceLock> otherCopy =
        SourceLock::take(m_folders->pictures + "/a.png", m_platform->environment().runtimeFolder);
    QVERIFY(otherCopy);
    const RunSettings runSettings = settings(DeleteMode::ForGood);
    const RunRecord record = run(listJobs({"a.png", "b.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    // A source claimed elsewhere is skipped rather than failed, and the next job is not held up by
    // it.
    QCOMPARE(record.results,
             (QStringList{"skipped: another copy of batchconv is converting it", "converted"}));
    QVERIFY(QFile::exists(m_folders->pictures + "/a.png"));
    QVERIFY(!QFile::exists(m_folders->pictures + "/a.jpg"));
    QVERIFY(!QFile::exists(m_folders->pictures + "/b.png"));
    // Each claim is let go with its job: the other copy's is the only one left.
    QVERIFY(!SourceLock::take(m_folders->pictures + "/a.png", m_platform->environment().runtimeFolder));
    // The source b.png is deleted by now; its destination can be claimed, so the finished job
    // holds nothing on it any more. The claim taken here ends with the statement.
    QVERIFY(SourceLock::take(m_folders->pictures + "/b.jpg", m_platform->environment().runtimeFolder));
}

void DeletionGateTest::destinationThatDidNotReachTheDiskKeepsItsSource_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens where the destinations are synced
    QTest::addColumn<QString>("result");

    QTest::newRow("the disk fails")
        << "fail"
        << "failed: converted, but it did not reach the disk, so the source stays: Input/output error";
    // Removing the destination and writing over it give the same message, so both rows share it.
    const QString changed =
        "failed: converted, but the destination was removed or changed before the source could go";
    QTest::newRow("the destination is removed") << "remove" << changed;
    QTest::newRow("the destination is written over") << "rewrite" << changed;
}

void DeletionGateTest::destinationThatDidNotReachTheDiskKeepsItsSource()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, result);
    // Takes the place of the sync that comes between the conversion and the deletion of the
    // sources, the moment when a loss matters most. The text returned is the error, and it ends up
    // at the end of the job's message.
    m_platform->syncInstead = [meanwhile](const QStringList &files) {
        if (meanwhile == "fail")
            return QStringLiteral("Input/output error");
        for (const QString &file : files) {
            if (meanwhile == "remove")
                QFile::remove(file);
            else
                test::writeFile(file, "another picture");
        }
        // An empty text reports success, so in the "remove" and "rewrite" rows only a later look
        // at the destination itself can keep the source.
        return QString();
    };
    picture("a.png");
    picture("b.png");
    const RunSettings runSettings = settings(DeleteMode::ForGood);
    const RunRecord record = run(listJobs({"a.png", "b.png"}, runSettings), runSettings);

    QVERIFY(record.ended);
    // Both jobs must fail, not just the first: the trouble affects each destination handed to the
    // sync, whether they come together or one by one.
    QCOMPARE(record.results, QStringList({result, result}));
    QVERIFY(QFile::exists(m_folders->pictures + "/a.png"));
    QVERIFY(QFile::exists(m_folders->pictures + "/b.png"));
}

QTEST_GUILESS_MAIN(DeletionGateTest)
#include "tst_deletiongate.moc"
