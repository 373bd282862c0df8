/*
 * Checks what conversionProblem() makes of a finished converter run: the reason and detail it
 * gives for a failed one, and whether it notices that a run with status 0 left no usable
 * destination. Both tests fill a RunOutcome by hand, so no converter is started. Qt Test calls a
 * _data slot first and then the test of the same name once per row. The expected strings are
 * compared exactly, so a change to a message's wording has to be made here too.
 */
#include "conversion/commandline.h"
#include "conversion/verification.h"
#include "converters/processrunner.h"

#include <QTemporaryDir>
#include <QTest>

using namespace batchconv::conversion;

namespace {

// The program of the outcomes in both tests. Rows put either this full path or the bare file name
// ahead of the message, and both have to be recognised as the converter's own prefix.
const QString converter = QStringLiteral("/opt/batchconv/i_view32.exe");

} // namespace

class VerificationTest : public QObject
{
    Q_OBJECT

private slots:
    void failedRun_data();
    void failedRun();
    void destinationIsChecked_data();
    void destinationIsChecked();
};

void VerificationTest::failedRun_data()
{
    // Values in a row follow the order of these columns, and QFETCH finds a column by its name and
    // type, so a renamed or moved column has to change in the rows and in failedRun() as well.
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorOutput");
    QTest::addColumn<QString>("destination"); ///< as the converter is told it
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("detail");

    const QString corrupt = "i_view32.exe: /x/corrupt.jpg: cannot decode: premature end of JPEG data";
    QTest::newRow("the converter names the source") << false << 4 << corrupt + "\n"
                                                    << "/x/corrupt.png"
                                                    << "cannot decode: premature end of JPEG data" << corrupt;
    QTest::newRow("the converter names the destination")
        << false << 5 << "i_view32.exe: /x/corrupt.png: cannot write: No space left on device\n"
        << "/x/corrupt.png"
        << "cannot write: No space left on device"
        << "i_view32.exe: /x/corrupt.png: cannot write: No space left on device";
    // The output names the destination as the call has it, "beach2.gif", while the path given as
    // the last argument of conversionProblem() stays "/x/corrupt.png". The name to strip must
    // therefore come from the call.
    QTest::newRow("a bare destination name, as in single-file mode")
        << false << 5 << "i_view32.exe: beach2.gif: cannot write: Permission denied"
        << "beach2.gif"
        << "cannot write: Permission denied"
        << "i_view32.exe: beach2.gif: cannot write: Permission denied";
    QTest::newRow("the converter's full path, no file")
        << false << 2 << converter + ": /convert= is missing"
        << "/x/corrupt.png"
        << "/convert= is missing" << converter + ": /convert= is missing";
    // Without the converter's name in front nothing is stripped, although the line has colons of
    // its own. The second line is dropped from the detail too.
    QTest::newRow("another program's words stay whole")
        << false << 1 << "libfoo: warning: odd header\nsecond line"
        << "/x/corrupt.png"
        << "libfoo: warning: odd header"
        << "libfoo: warning: odd header";
    // The empty line and the line of blanks are passed over. The tab and the \x01 each turn into
    // one space, in the reason as in the detail.
    QTest::newRow("the first line that says something, control characters blanked")
        << false << 4 << "\n  \ni_view32.exe: /x/corrupt.jpg: bad\tbyte\x01here\n"
        << "/x/corrupt.png"
        << "bad byte here"
        << "i_view32.exe: /x/corrupt.jpg: bad byte here";
    // The call holds a real tab where the detail shows a space. The name must still be matched, or
    // "/x/tab here.png: " would stay in front of the reason.
    QTest::newRow("a tab in the destination's name, as the converter prints it")
        << false << 5 << "i_view32.exe: /x/tab\there.png: cannot write"
        << "/x/tab\there.png"
        << "cannot write"
        << "i_view32.exe: /x/tab here.png: cannot write";
    // A converter that writes one endless line must not stretch the report: the line is cut at the limit.
    const QString corruptPrefix = "i_view32.exe: /x/corrupt.jpg: ";
    // The limit counts the whole line, prefix included. The prefix is 30 characters long, so the
    // detail keeps detailLimit - 30 of the 5000 x's, and the reason is those same x's without the
    // prefix.
    QTest::newRow("a long line, cut at the limit")
        << false << 4 << corruptPrefix + QString(5000, u'x') + "\n"
        << "/x/corrupt.png" << QString(detailLimit - corruptPrefix.size(), u'x')
        << corruptPrefix + QString(detailLimit - corruptPrefix.size(), u'x');
    // With the prefix stripped no words are left, so the reason falls back to the exit status. The
    // detail keeps the line, less its trailing space.
    QTest::newRow("nothing after the file: the status") << false << 4 << "i_view32.exe: /x/corrupt.jpg: "
                                                        << "/x/corrupt.png"
                                                        << "the converter failed with status 4"
                                                        << "i_view32.exe: /x/corrupt.jpg:";
    QTest::newRow("silent failure") << false << 4 << ""
                                    << "/x/corrupt.png"
                                    << "the converter failed with status 4"
                                    << "";
    QTest::newRow("silent crash") << true << -1 << ""
                                  << "/x/corrupt.png"
                                  << "the converter crashed"
                                  << "";
    // The converter's own words win over "the converter crashed", which is the fallback for a
    // crash that printed nothing.
    QTest::newRow("crash with words") << true << -1 << "i_view32.exe: /x/corrupt.jpg: out of memory"
                                      << "/x/corrupt.png"
                                      << "out of memory"
                                      << "i_view32.exe: /x/corrupt.jpg: out of memory";
}

void VerificationTest::failedRun()
{
    QFETCH(bool, crashed);
    QFETCH(int, status);
    QFETCH(QString, errorOutput);
    QFETCH(QString, destination);
    QFETCH(QString, reason);
    QFETCH(QString, detail);

    RunOutcome outcome;
    outcome.program = converter;
    outcome.started = true;
    outcome.crashed = crashed;
    outcome.exitStatus = status;
    outcome.errorOutput = errorOutput;
    const ConverterCall call{"/x/corrupt.jpg", std::nullopt, destination};
    const Problem problem = conversionProblem(outcome, call, "/x/corrupt.png");
    QCOMPARE(problem.reason, reason);
    QCOMPARE(problem.detail, detail);
}

void VerificationTest::destinationIsChecked_data()
{
    QTest::addColumn<QByteArray>("written"); ///< what the destination holds; null: no file
    QTest::addColumn<QString>("reason");
    QTest::newRow("written") << QByteArray("picture") << "";
    QTest::newRow("no file") << QByteArray() << "the converter wrote no destination file";
    QTest::newRow("empty file") << QByteArray("") << "the converter left an empty destination file";
}

void VerificationTest::destinationIsChecked()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString destination = dir.filePath("out.png");
    // A null array creates no file, while an empty one that is not null creates a file of no
    // bytes. Testing isEmpty() here would turn the third row into the second.
    if (!written.isNull()) {
        // The file closes at the end of this block, so the bytes are on disk before
        // conversionProblem() looks at the destination.
        QFile file(destination);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(written);
    }
    RunOutcome outcome;
    outcome.program = converter;
    outcome.started = true;
    outcome.exitStatus = 0;
    // Words on the error output of a run with status 0 must show up neither in the reason nor in
    // the detail, whichever state the destination is in.
    outcome.errorOutput = "i_view32.exe: a warning that does not matter";
    const Problem problem = conversionProblem(outcome, {"/x/in.jpg", std::nullopt, destination}, destination);
    QCOMPARE(problem.reason, reason);
    QCOMPARE(problem.detail, QString());
}

QTEST_GUILESS_MAIN(VerificationTest)
#include "tst_verification.moc"
