/*
 * Starts real child processes through ProcessRun and checks the RunOutcome that comes back, and
 * what a run leaves behind once it is over. Before each test init makes a fresh folder and points
 * the environment at it; the test then tells the fake converter what to do, through
 * FAKECONV_SCRIPT or through the content of the source file, and in most cases waits in
 * runToItsEnd. The environment belongs to the whole process and is inherited by the children, so
 * it has to be set before a run starts, and cleanup takes it back.
 */
#include "converters/processrunner.h"
#include "convertertestbed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/wait.h>

using namespace batchconv;
using namespace batchconv::converters;

namespace {

const QString fake = QStringLiteral(FAKECONVERTER_PATH);

// QDir::System is needed beside QDir::Files: descriptors for pipes and sockets are links to no
// ordinary file and would go uncounted.
int openDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

/** Runs program to its end and returns how it ended; a run that never ends fails the test's comparison. */
RunOutcome runToItsEnd(const QString &program, const QStringList &arguments,
                       const QString &workingFolder = {})
{
    ProcessRun run(program, arguments, workingFolder);
    QSignalSpy ended(&run, &ProcessRun::ended);
    run.start();
    // The wait notices only signals that arrive after it begins. An end emitted from within
    // start() would be missed and cost the full 30 seconds, so the run has to report even a failed
    // start through the event loop.
    if (!ended.wait(30000))
        return {};
    return ended.constFirst().constFirst().value<RunOutcome>();
}

bool exitedCleanly(const RunOutcome &outcome)
{
    return outcome.started && !outcome.crashed && outcome.exitStatus == 0;
}

} // namespace

class ProcessRunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outcome_data();
    void outcome();
    void missingOrUnusableProgram_data();
    void missingOrUnusableProgram();
    void argumentsPassVerbatim();
    void errorOutputIsKeptUpToItsLimit();
    void manyCallsLeaveNothingBehind();
    void runDroppedWhileRunningIsNotKilled();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_log;
};

void ProcessRunnerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_log = m_dir->filePath("calls.log");
    qputenv("FAKECONV_LOG", QFile::encodeName(m_log));
    // A script inherited from the environment the tests were started in would otherwise steer a
    // test that sets none.
    qunsetenv("FAKECONV_SCRIPT");
    // Error files go to this test's own folder, out of reach of other suites running at the same time.
    qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
}

void ProcessRunnerTest::cleanup()
{
    qunsetenv("TMPDIR");
    qunsetenv("FAKECONV_LOG");
    qunsetenv("FAKECONV_SCRIPT");
}

void ProcessRunnerTest::outcome_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("errorOutput");

    QTest::newRow("success") << "" << false << 0 << "";
    QTest::newRow("failure with a reason") << "stderr=unreadable exit=3" << false << 3 << "unreadable";
    // The -1 is never compared: outcome() looks at the exit status only for rows that did not
    // crash.
    QTest::newRow("crash") << "stderr=dying crash" << true << -1 << "dying";
    // Only the low eight bits of an exit status reach the parent: 259 - 256 = 3.
    QTest::newRow("a status beyond 255 wraps as on any POSIX system") << "exit=259" << false << 3 << "";
}

void ProcessRunnerTest::outcome()
{
    QFETCH(QString, script);
    QFETCH(bool, crashed);
    QFETCH(int, exitStatus);
    QFETCH(QString, errorOutput);

    qputenv("FAKECONV_SCRIPT", script.toLocal8Bit());
    const QString source = m_dir->filePath("in.png");
    const RunOutcome result = runToItsEnd(fake, {source, "/convert=" + m_dir->filePath("out.jpg")});
    QVERIFY(result.started);
    QCOMPARE(result.program, fake);
    QCOMPARE(result.crashed, crashed);
    if (!crashed)
        QCOMPARE(result.exitStatus, exitStatus);
    // The row holds only the reason, since the full message names a source path that differs from
    // run to run. "unreadable" becomes the converter's file name, the path of in.png and the
    // reason, joined by ": " and closed by a newline; an empty text stays empty.
    if (!errorOutput.isEmpty())
        errorOutput = QFileInfo(fake).fileName() + ": " + source + ": " + errorOutput + '\n';
    QCOMPARE(result.errorOutput, errorOutput);
    QCOMPARE(test::loggedCalls(m_log).size(), 1);
}

void ProcessRunnerTest::missingOrUnusableProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "/nonexistent/i_view32.exe"
                             << "no such file";
    QTest::newRow("a folder") << "/tmp"
                              << "a folder, not a program";
    QTest::newRow("not executable") << "not-executable"
                                    << "not executable";
}

void ProcessRunnerTest::missingOrUnusableProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, why);
    // The data function runs before init has made the folder, so its row carries a marker that is
    // turned into a real path here.
    if (program == "not-executable") {
        test::installFakeConverter(m_dir->path(), test::ConverterSetup::NotExecutable);
        program = m_dir->filePath("i_view32.exe");
    }
    QElapsedTimer clock;
    clock.start();
    const RunOutcome result = runToItsEnd(program, {"/x.png", "/convert=/x.jpg"});
    QVERIFY(!result.started);
    QCOMPARE(result.startError, program + ": " + why);
    // A program that cannot start must say so promptly, well before the 30 second limit of
    // runToItsEnd.
    QVERIFY(clock.elapsed() < 5000);
}

void ProcessRunnerTest::argumentsPassVerbatim()
{
    // Nothing reaches a shell: every argument arrives as it was given.
    qputenv("FAKECONV_SCRIPT", "");
    const QStringList arguments{"-rf", "a b;c", "$(touch pwned)", "`id`", "'\"", "*", "", "/convert=x y.jpg"};
    const RunOutcome result = runToItsEnd(fake, arguments, m_dir->path());
    QVERIFY(result.started);
    const QList<QStringList> calls = test::loggedCalls(m_log);
    QCOMPARE(calls.size(), 1);
    // A logged call begins with the working folder, followed by the arguments, the empty one
    // included.
    QCOMPARE(calls[0], QStringList{m_dir->path()} + arguments);
    // A shell would have run the touch in the working folder, which is why the file is looked for
    // there.
    QVERIFY(!QFile::exists(m_dir->filePath("pwned")));
    QVERIFY(QFile::exists(m_dir->filePath("x y.jpg")));
}

void ProcessRunnerTest::errorOutputIsKeptUpToItsLimit()
{
    // A converter that writes without end to its standard error costs no more than the limit.
    qputenv("FAKECONV_SCRIPT", QByteArray("noise=") + QByteArray::number(errorOutputLimit + 5000));
    const RunOutcome result = runToItsEnd(fake, {"/x.png", "/convert=" + m_dir->filePath("x.jpg")});
    QVERIFY(exitedCleanly(result));
    QCOMPARE(result.errorOutput.size(), errorOutputLimit);
    QCOMPARE(result.errorOutput, QString(errorOutputLimit, u'x'));
}

void ProcessRunnerTest::manyCallsLeaveNothingBehind()
{
    qputenv("FAKECONV_SCRIPT", "nothing stderr=x");
    qunsetenv("FAKECONV_LOG");
    runToItsEnd(fake, {"/x.png"}); // lets Qt set up what it keeps for the whole process
    // The baseline is taken after the first run, so that one-time descriptors are part of it; a
    // single descriptor lost per call would then show as 300 more.
    const int descriptors = openDescriptorCount();
    for (int call = 0; call < 300; ++call)
        QVERIFY(exitedCleanly(runToItsEnd(fake, {"/x.png", "/convert=/x.jpg"})));
    QCOMPARE(openDescriptorCount(), descriptors);
    // No child is left, not even a zombie.
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
    // tempPath follows the TMPDIR set in init, so only files from this test's own runs can turn
    // up.
    QCOMPARE(QDir(QDir::tempPath()).entryList({"batchconv-stderr-*"}, QDir::Files), QStringList());
}

void ProcessRunnerTest::runDroppedWhileRunningIsNotKilled()
{
    // A converter killed halfway would leave its work undone; the program goes on by itself.
    test::writeFile(m_dir->filePath("beach.bmp"), "sleep=600");
    auto run = std::make_unique<ProcessRun>(
        fake, QStringList{m_dir->filePath("beach.bmp"), "/convert=beach.gif"}, m_dir->path());
    QSignalSpy ended(run.get(), &ProcessRun::ended);
    run->start();
    QTest::qWait(100);
    run.reset();
    // Proves that the run was dropped while the converter was still at work; had it finished
    // within the 100 ms, the check after this one would show nothing.
    QVERIFY(!QFile::exists(m_dir->filePath("beach.gif")));
    QTRY_VERIFY(QFile::exists(m_dir->filePath("beach.gif")));
    // The spy outlives the run it watches, so it would also have caught an end emitted during
    // destruction.
    QCOMPARE(ended.size(), 0);
}

QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "tst_processrunner.moc"
