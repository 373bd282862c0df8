// Converters that stay up, against the real converter: which programs are served, that a job gives what a run
// of its own gives, and that a converter that crashes, hangs or grows fails only its job and is replaced.
#include "conversion/commandline.h"
#include "conversion/verification.h"
#include "converters/converterpool.h"
#include "converters/processrunner.h"
#include "converters/servedconverter.h"
#include "convertertestbed.h"
#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace batchconv;
using namespace batchconv::conversion;
using namespace batchconv::converters;

namespace {

constexpr int runTimeoutMs = 60000;

QString binPath(const QString &name)
{
    return qEnvironmentVariable("BATCHCONV_BIN_DIR") + u'/' + name;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** A small picture whose colour tells it from the others. */
void makePicture(const QString &path, int shade, int width = 40, int height = 30)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(shade, 255 - shade, (shade * 7) % 256));
    for (int x = 0; x < width; ++x)
        picture.setPixel(x, x % height, qRgb(x * 5 % 256, 0, 255));
    QVERIFY(picture.save(path));
}

/** A job's outcome and which converter processes the pool had when it ended. */
struct Ended
{
    RunOutcome outcome;
    QList<pid_t> processes;
};

/** Starts every job on the pool at once and waits until each has ended; in order of the jobs. */
QList<Ended> runAll(ConverterPool &pool, const QString &program, const QList<QStringList> &jobs)
{
    QList<Ended> ended(jobs.size());
    int left = int(jobs.size());
    QObject owner;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        ConverterRun *run = pool.run(program, jobs.at(i), {}, &owner);
        QObject::connect(run, &ConverterRun::ended, &owner, [&, i](const RunOutcome &outcome) {
            ended[i] = {outcome, pool.processIds()};
            --left;
        });
        run->start();
    }
    // A job left without an end shows as one that never started.
    [[maybe_unused]] const bool allEnded = QTest::qWaitFor([&] { return left == 0; }, runTimeoutMs);
    return ended;
}

RunOutcome runOfItsOwn(const QString &program, const QStringList &arguments)
{
    ProcessRun run(program, arguments);
    QSignalSpy ended(&run, &ProcessRun::ended);
    run.start();
    if (!ended.wait(runTimeoutMs))
        return {};
    return ended.constFirst().constFirst().value<RunOutcome>();
}

/** The hidden files in folder and its subfolders: a converter's unfinished output. */
QStringList hiddenEntries(const QString &folder)
{
    QStringList hidden;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::Hidden | QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.fileName().startsWith(u'.'))
            hidden << entry.fileName();
        if (entry.isDir())
            hidden << hiddenEntries(entry.filePath());
    }
    return hidden;
}

} // namespace

class ServedConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyOurConverterIsServed_data();
    void onlyOurConverterIsServed();
    void faultFailsOnlyItsJob_data();
    void faultFailsOnlyItsJob();
    void closingEndsTheConverters();
    void droppedWhileAtWorkFinishesItsJob();

private:
    QString picture(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void ServedConverterTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFile::exists(binPath("i_view32.exe")));
}

void ServedConverterTest::cleanup()
{
    qunsetenv("BATCHCONV_CONVERTER_SERVED");
}

void ServedConverterTest::onlyOurConverterIsServed_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("served");

    QTest::newRow("our converter") << binPath("i_view32.exe") << true;
    if (QFile::exists(binPath("i_view32-full")))
        QTest::newRow("its companion") << binPath("i_view32-full") << true;
    QTest::newRow("another program") << QStringLiteral(FAKECONVERTER_PATH) << false;
    // The window itself must never be started as a converter: it would show itself.
    QTest::newRow("the window") << binPath("batchconv") << false;
    QTest::newRow("a folder") << QString("/tmp") << false;
    QTest::newRow("a FIFO") << QString("fifo") << false;
    QTest::newRow("nothing") << QString("missing") << false;
}

void ServedConverterTest::onlyOurConverterIsServed()
{
    QFETCH(QString, program);
    QFETCH(bool, served);
    if (program == "fifo") {
        program = m_dir->filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(program).constData(), 0700), 0);
    }
    QCOMPARE(speaksServingProtocol(program), served);
    ConverterPool pool;
    pool.prepare(program, 2, 10);
    QCOMPARE(pool.serves(), served);
    // One picture pays the start-up once either way, and the switch turns serving off.
    pool.prepare(program, 2, 1);
    QVERIFY(!pool.serves());
    pool.prepare(program, 2, 10, {}, false);
    QVERIFY(!pool.serves());
    // The switch as the environment gives it.
    qputenv("BATCHCONV_CONVERTER_SERVED", "0");
    QVERIFY(!readProgramEnvironment().convertersStayUp);
}

void ServedConverterTest::faultFailsOnlyItsJob_data()
{
    QTest::addColumn<QString>("faultyName");
    QTest::addColumn<QString>("reason"); // empty: the reason a run of its own gives
    QTest::addColumn<bool>("replaced");

    QTest::newRow("crash") << "crash-here.png"
                           << "the converter crashed" << true;
    QTest::newRow("hang") << "hang-here.png"
                          << "the converter took longer than 5 s and was stopped" << true;
    QTest::newRow("memory") << "grow-here.png"
                            << "the converter grew past 300 MB of memory and was stopped" << true;
    QTest::newRow("damaged picture") << "damaged.png" << QString() << false;
}

void ServedConverterTest::faultFailsOnlyItsJob()
{
    QFETCH(QString, faultyName);
    QFETCH(QString, reason);
    QFETCH(bool, replaced);
    const test::ConverterFaults faults;
    const QString program = binPath("i_view32.exe");

    const QStringList names{"a.png", "b.png", faultyName, "c.png", "d.png"};
    for (int i = 0; i < names.size(); ++i)
        makePicture(picture(names.at(i)), 40 * i);
    if (faultyName == "damaged.png") {
        QFile damaged(picture(faultyName));
        QVERIFY(damaged.resize(damaged.size() / 2));
    }
    QList<QStringList> jobs;
    for (const QString &name : names)
        jobs << QStringList{picture(name), "/convert=" + picture(QFileInfo(name).baseName() + ".jpg")};

    // What runs of their own make of the same pictures, for comparison.
    QDir().mkpath(picture("own"));
    QList<RunOutcome> own;
    for (const QString &name : names) {
        if (name != faultyName || faultyName == "damaged.png")
            own << runOfItsOwn(
                program,
                {picture(name), "/convert=" + picture("own/" + QFileInfo(name).baseName() + ".jpg")});
        else
            own << RunOutcome{};
    }

    ConverterPool pool;
    pool.prepare(program, 1, jobs.size(), ServedLimits{5000, qint64(300) * 1024 * 1024});
    QVERIFY(pool.serves());
    const QList<Ended> ended = runAll(pool, program, jobs);

    for (int i = 0; i < names.size(); ++i) {
        const QString name = QFileInfo(names.at(i)).baseName();
        const RunOutcome &outcome = ended.at(i).outcome;
        const ConverterCall call{picture(names.at(i)), {}, picture(name + ".jpg")};
        if (names.at(i) != faultyName || reason.isEmpty()) {
            // Every other job converts exactly as a run of its own, and a damaged picture fails as it would.
            QCOMPARE(outcome.started, own.at(i).started);
            QCOMPARE(outcome.crashed, own.at(i).crashed);
            QCOMPARE(outcome.exitStatus, own.at(i).exitStatus);
            QCOMPARE(QString(outcome.errorOutput).replace("/own/", "/"),
                     QString(own.at(i).errorOutput).replace("/own/", "/"));
            QCOMPARE(contentOf(picture(name + ".jpg")), contentOf(picture("own/" + name + ".jpg")));
            if (outcome.exitStatus == 0)
                QCOMPARE(QFileInfo(picture(name + ".jpg")).lastModified(),
                         QFileInfo(picture(names.at(i))).lastModified());
        } else {
            QCOMPARE(conversionProblem(outcome, call, picture(name + ".jpg")).reason, reason);
            QVERIFY(!QFile::exists(picture(name + ".jpg")));
        }
    }
    // The jobs before the fault and those after it ran on one converter each: the same one unless it failed.
    QCOMPARE(ended.at(0).processes.size(), 1);
    QCOMPARE(ended.at(1).processes, ended.at(0).processes);
    QCOMPARE(ended.at(4).processes, ended.at(3).processes);
    QCOMPARE(ended.at(3).processes != ended.at(0).processes, replaced);
    QCOMPARE(hiddenEntries(m_dir->path()), QStringList());
}

void ServedConverterTest::closingEndsTheConverters()
{
    const QString program = binPath("i_view32.exe");
    QList<QStringList> jobs;
    for (int i = 0; i < 4; ++i) {
        makePicture(picture(QString("p%1.png").arg(i)), 50 * i);
        jobs << QStringList{picture(QString("p%1.png").arg(i)),
                            "/convert=" + picture(QString("p%1.jpg").arg(i))};
    }
    ConverterPool pool;
    pool.prepare(program, 2, jobs.size());
    const QList<Ended> ended = runAll(pool, program, jobs);
    const QList<pid_t> processes = ended.constLast().processes;
    QCOMPARE(processes.size(), 2);
    pool.close();
    QVERIFY(pool.processIds().isEmpty());
    // They end by themselves once their input is closed, and are waited for: no zombie stays behind.
    for (const pid_t pid : processes)
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), runTimeoutMs);
}

void ServedConverterTest::droppedWhileAtWorkFinishesItsJob()
{
    // Esc ends the program at once: the converter at work is not killed, finishes its picture and ends.
    makePicture(picture("large.png"), 90, 2400, 1800);
    makePicture(picture("small.png"), 10);
    const QString program = binPath("i_view32.exe");
    pid_t pid = 0;
    {
        ConverterPool pool;
        pool.prepare(program, 1, 2);
        QObject owner;
        ConverterRun *first =
            pool.run(program, {picture("small.png"), "/convert=" + picture("small.jpg")}, {}, &owner);
        QSignalSpy firstEnded(first, &ConverterRun::ended);
        first->start();
        // Its reply read, not only its picture written: only then is the converter free for the large one.
        QTRY_COMPARE_WITH_TIMEOUT(firstEnded.count(), 1, runTimeoutMs);
        pool.run(program, {picture("large.png"), "/convert=" + picture("large.jpg")}, {}, &owner)->start();
        QCOMPARE(pool.processIds().size(), 1);
        pid = pool.processIds().constFirst();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), runTimeoutMs);
    QVERIFY(!QImage(picture("large.jpg")).isNull());
    QCOMPARE(QImage(picture("large.jpg")).size(), QSize(2400, 1800));
    QCOMPARE(hiddenEntries(m_dir->path()), QStringList());
}

QTEST_GUILESS_MAIN(ServedConverterTest)
#include "tst_servedconverter.moc"
