/*
 * Runs a helper program on a list of two entries and checks that it ends while its first
 * conversion is still under way, that this converter lives on to write its file, and that the
 * second entry is never begun. The test follows all this from outside, through the helper's exit
 * code, a process id left in a file, the call log and the destination files.
 */
#include "convertertestbed.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace batchconv;

class EscapeTest : public QObject
{
    Q_OBJECT

private slots:
    void escapeLeavesTheConverterRunning();
};

void EscapeTest::escapeLeavesTheConverterRunning()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::installFakeConverter(dir.path());
    const QString log = dir.filePath("calls.log");
    const QString pidFile = dir.filePath("converter.pid");
    // The converter outlives the window, then writes to its standard error and its destination.
    const QString first = dir.filePath("first.bmp");
    // The content of the source is the script that the fake converter follows. Its sleep has to
    // outlast the helper, or the checks below would find the conversion already done.
    test::writeFile(first, "pidfile=" + QFile::encodeName(pidFile) + " sleep=1500 stderr=still-here");
    const QString second = dir.filePath("second.bmp");
    test::writeFile(second, "picture");
    const QString list = dir.filePath("cmd0001.tmp");
    test::writeFile(list, QFile::encodeName(first + '\n' + second + '\n'));

    QProcess frontEnd;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKECONV_LOG", log);
    environment.insert("BATCHCONV_JOBS", "1"); // the second entry is still to do when Esc comes
    frontEnd.setProcessEnvironment(environment);
    frontEnd.start(QStringLiteral(ESCAPEHELPER_PATH), {dir.path(), list});
    QVERIFY(frontEnd.waitForFinished(15000));
    QCOMPARE(frontEnd.exitStatus(), QProcess::NormalExit);
    QCOMPARE(frontEnd.exitCode(), 1); // ended with an entry never converted

    QFile pid(pidFile);
    QVERIFY(pid.open(QIODevice::ReadOnly));
    // Signal 0 delivers nothing and just asks whether the process exists.
    QVERIFY(::kill(pid.readAll().trimmed().toInt(), 0) == 0);
    // The destination must still be absent here: this shows that the helper ended before the
    // conversion did.
    QVERIFY(!QFile::exists(dir.filePath("first.jpg")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("first.jpg")), 10000);
    QVERIFY(QFile::exists(first));
    // Counted after the first conversion is complete, so a second call made in the meantime would
    // show up.
    QCOMPARE(test::loggedCalls(log).size(), 1);
    QVERIFY(!QFile::exists(dir.filePath("second.jpg")));
}

QTEST_GUILESS_MAIN(EscapeTest)
#include "tst_escape.moc"
