// The real program in a real X session (Xvfb, started around this test by CTest), driven with keys
// and clicks through xdotool as a person would drive it.
#include "notificationservice.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using batchconv::test::writeFile;

namespace {

/** A small colour PPM picture, so that the real converter has something real to convert. */
QByteArray ppmPicture(int width, int height)
{
    // The binary samples must begin right after the single line break that follows 255.
    QByteArray bytes = QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Red grows to the right and green downwards; at 64 by 48 they end at 251 and 249, so
            // both stay within a byte.
            bytes += char(x * 255 / width);
            bytes += char(y * 255 / height);
            bytes += char(128);
        }
    return bytes;
}

// Runs one xdotool command to its end and returns its trimmed output. A failed start or a timeout
// is not reported apart from that: the text is then usually empty, which is why the tests check
// window() before they go on.
QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(20000))
        process.kill();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

/** One run of the real batchconv in the X session. */
class RunningProgram
{
public:
    // Starts the program and returns without waiting for it; window() does the waiting.
    RunningProgram(const QStringList &arguments, const QProcessEnvironment &extraEnvironment = {},
                   const QString &workingFolder = {})
    {
        if (!workingFolder.isEmpty())
            m_process.setWorkingDirectory(workingFolder);
        // Taken from the test's own environment at this moment, so it includes the folders that
        // initTestCase() sets. The extra variables go in last and win over both these and the
        // platform below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // xdotool finds and drives X windows only, so the program must not pick another platform.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const QString &key : extraEnvironment.keys())
            environment.insert(key, extraEnvironment.value(key));
        m_process.setProcessEnvironment(environment);
        // The program's error output appears among the test's own, where it helps to explain a
        // failure.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(programPath(), arguments);
    }

    // A failed check returns from the test early with the program still open. It is killed and
    // waited for here, so that it is gone before the next test starts its own.
    ~RunningProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    static QString programPath()
    {
        return qEnvironmentVariable("BATCHCONV_BIN_DIR") + QStringLiteral("/batchconv");
    }

    /** The program's visible top-level window, waiting for it to appear. */
    QString window()
    {
        // The process id exists only once the start has succeeded. An id that was found is kept,
        // while an empty result is tried again on the next call.
        if (m_window.isEmpty() && m_process.waitForStarted()) {
            const QString found =
                xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(m_process.processId())});
            // The search prints one id per line and several windows may match; the first is used
            // from then on.
            m_window = found.section(u'\n', 0, 0);
        }
        return m_window;
    }

    // Asks anew on each call, so a title that changes can be polled.
    QString title() { return xdotool({QStringLiteral("getwindowname"), window()}); }

    /** The program's visible window of this title; empty while it has none. */
    QString windowNamed(const QString &title)
    {
        const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(m_process.processId())})
                                        .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &window : windows)
            if (xdotool({QStringLiteral("getwindowname"), window}) == title)
                return window;
        return {};
    }

    /** Types text into the window that has the focus, as keys. */
    void type(const QString &text)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window(), QStringLiteral("type"),
                 QStringLiteral("--delay"), QStringLiteral("20"), text});
    }

    /** Makes window the one the keys go to from now on. */
    void setWindow(const QString &window) { m_window = window; }

    // The key goes to whichever window has the focus, so focusing and pressing are one command,
    // and --sync holds the key back until the focus has moved.
    void pressKey(const QString &key)
    {
        xdotool(
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window(), QStringLiteral("key"), key});
    }

    /** Clicks at a point of the client area given in twips (the window's design unit, 15 to a pixel). */
    void clickAtTwips(int x, int y)
    {
        // The division drops any remainder: 2250 by 450 twips is pixel 150 by 30. The click
        // carries no position and lands where the move left the pointer.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window(), QString::number(x / 15),
                 QString::number(y / 15), QStringLiteral("click"), QStringLiteral("1")});
    }

    /** Waits for the program to end; its exit status, or -1 when it did not end in time. */
    int waitForExit(int milliseconds = 60000)
    {
        // On a timeout the program keeps running, so a test may press more keys and wait again.
        // Once the end has been seen, QProcess answers false here too, so do not call this again
        // after a real exit status.
        if (!m_process.waitForFinished(milliseconds))
            return -1;
        // A crash gives -2, apart from both the timeout and the program's own statuses.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }

private:
    QProcess m_process;
    QString m_window;
};

// False also for a file that is missing or shorter than the magic bytes.
bool startsWith(const QString &path, const QByteArray &magic)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

} // namespace

class WindowEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void enterConvertsTheList();
    void aModernTargetConvertsAndTheDesktopHearsOfIt();
    void deleteAfterSendsSourcesToTheTrash();
    void enterConvertsTheSingleFileBesideIt();
    void aFailedSingleFileStaysOnScreen();
    void aNameLikeAToolkitOptionIsAPath();
    void escEndsAtOnce();
    void noArgumentLocksDownAndEnterCloses();
    void aMissingFileAsksForOne();
    void theMenuEntryAsksForPictures();
    void picturesDroppedOnTheWindowConvert();

private:
    // Replacing it in init() deletes the previous test's folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends in a slash, so names are appended directly. The blank in it puts a blank into every
    // picture path.
    QString m_pics;
};

void WindowEndToEndTest::initTestCase()
{
    // The runs' own lock and trash: a batchconv the developer has open must not count as another copy.
    static QTemporaryDir session;
    // The folder is static because it must outlast this function: every later run uses it.
    QVERIFY(session.isValid());
    const QString runtime = session.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_DATA_HOME", QFile::encodeName(session.filePath(QStringLiteral("data"))));

    // A failure here skips all the tests, with this message in place of many timeouts.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "runs inside an X session (CTest starts it under xvfb-run)");
    QVERIFY2(QFileInfo(RunningProgram::programPath()).isExecutable(),
             qPrintable(RunningProgram::programPath()));
}

void WindowEndToEndTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pics = m_dir->path() + QStringLiteral("/My Pics/");
    // The name with two dots shows that only the last suffix is replaced: three.b.ppm becomes
    // three.b.jpg.
    for (const char *name : {"one.ppm", "two.ppm", "three.b.ppm"})
        writeFile(m_pics + name, ppmPicture(64, 48));
}

void WindowEndToEndTest::enterConvertsTheList()
{
    const QString list = m_dir->filePath(QStringLiteral("cmd1A2B.tmp"));
    // A list holds one full path per line, ended by CR LF.
    writeFile(list, (m_pics + "one.ppm\r\n" + m_pics + "two.ppm\r\n" + m_pics + "three.b.ppm\r\n").toUtf8());

    // Two converters at once.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("BATCHCONV_JOBS"), QStringLiteral("2"));
    RunningProgram program({list}, environment);
    QVERIFY(!program.window().isEmpty());
    QCOMPARE(program.title(), QStringLiteral("Batch Conversion"));
    // No format is chosen first, so this also checks that jpg is preset.
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);

    for (const char *name : {"one.jpg", "two.jpg", "three.b.jpg"})
        QVERIFY2(startsWith(m_pics + name, "\xFF\xD8\xFF"), name);
    // Without Delete After the sources stay.
    QVERIFY(QFileInfo::exists(m_pics + "one.ppm"));
}

void WindowEndToEndTest::aModernTargetConvertsAndTheDesktopHearsOfIt()
{
    using batchconv::test::Answer;
    batchconv::test::ServiceHost notifications(Answer::Id);
    // The service must be on the bus before the program runs, or its message would find no
    // receiver.
    QVERIFY(notifications.publish());
    const QString list = m_dir->filePath(QStringLiteral("cmd3.tmp"));
    writeFile(list, (m_pics + "one.ppm\r\n" + m_pics + "two.ppm\r\n").toUtf8());

    RunningProgram program({list});
    QVERIFY(!program.window().isEmpty());
    // The format list has the focus: webp is two above the last entry.
    for (const char *key : {"End", "Up", "Up"})
        program.pressKey(QString::fromLatin1(key));
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);

    for (const char *name : {"one.webp", "two.webp"}) {
        QFile file(m_pics + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        const QByteArray head = file.read(12);
        // A WebP file begins with RIFF, four bytes of size, then WEBP; mid(8) is the last four of
        // the twelve bytes read.
        QVERIFY2(head.startsWith("RIFF") && head.mid(8) == "WEBP", name);
    }
    const QList<batchconv::test::Notification> received = notifications.received();
    // One message for the whole list, not one per picture.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().summary, QStringLiteral("Converted 2 pictures to webp"));
}

void WindowEndToEndTest::deleteAfterSendsSourcesToTheTrash()
{
    batchconv::test::ServiceHost notifications(batchconv::test::Answer::Id);
    QVERIFY(notifications.publish());
    const QString list = m_dir->filePath(QStringLiteral("cmd2.tmp"));
    writeFile(list, (m_pics + "one.ppm\r\n" + m_pics + "two.ppm\r\n").toUtf8());
    QProcessEnvironment environment;
    const QString dataHome = m_dir->filePath(QStringLiteral("data"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);

    RunningProgram program({list}, environment);
    QVERIFY(!program.window().isEmpty());
    program.clickAtTwips(2100 + 150, 330 + 120); // the Delete After box; "Yes" (to the trash) is preset
    QTest::qWait(300);
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);

    QVERIFY(startsWith(m_pics + "one.jpg", "\xFF\xD8\xFF"));
    QVERIFY(!QFileInfo::exists(m_pics + "one.ppm"));
    QVERIFY(!QFileInfo::exists(m_pics + "two.ppm"));
    QVERIFY(QFileInfo::exists(dataHome + "/Trash/files/one.ppm"));
    QVERIFY(QFileInfo::exists(dataHome + "/Trash/files/two.ppm"));
    QVERIFY(QFileInfo::exists(m_pics + "three.b.ppm"));
    // The window has gone, and the sources with it: the desktop says where.
    const QList<batchconv::test::Notification> received = notifications.received();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().summary,
             QStringLiteral("Converted 2 pictures to jpg; sources moved to the trash"));
}

void WindowEndToEndTest::enterConvertsTheSingleFileBesideIt()
{
    // The argument is the picture itself, not a list of paths.
    RunningProgram program({m_pics + "one.ppm"});
    QVERIFY(!program.window().isEmpty());
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);
    // The window waited for the converter: the picture is there when it has closed.
    QVERIFY(startsWith(m_pics + "one.jpg", "\xFF\xD8\xFF"));
}

void WindowEndToEndTest::aFailedSingleFileStaysOnScreen()
{
    // The suffix promises a picture but the content is none, so the converter has to fail.
    writeFile(m_pics + "text.ppm", "this is no picture");
    RunningProgram program({m_pics + "text.ppm"});
    QVERIFY(!program.window().isEmpty());
    program.pressKey(QStringLiteral("Return"));
    // The report is on screen until the user is done with it; Enter then closes, with a failing status.
    QCOMPARE(program.waitForExit(3000), -1);
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(10000), 1);
    // A failed conversion neither removes the source nor leaves a result behind.
    QVERIFY(QFileInfo::exists(m_pics + "text.ppm"));
    QVERIFY(!QFileInfo::exists(m_pics + "text.jpg"));
}

void WindowEndToEndTest::aNameLikeAToolkitOptionIsAPath()
{
    writeFile(m_pics + "-reverse", ppmPicture(64, 48));
    // Qt knows -reverse as an option of its own and could swallow it. The name is relative so that
    // the argument begins with the dash, which is why the working folder must be m_pics.
    RunningProgram program({QStringLiteral("-reverse")}, {}, m_pics);
    QVERIFY(!program.window().isEmpty());
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);
    // With no suffix to replace, .jpg is added to the whole name.
    QVERIFY(startsWith(m_pics + "-reverse.jpg", "\xFF\xD8\xFF"));
}

void WindowEndToEndTest::escEndsAtOnce()
{
    RunningProgram program({m_pics + "one.ppm"});
    QVERIFY(!program.window().isEmpty());
    program.pressKey(QStringLiteral("Escape"));
    QCOMPARE(program.waitForExit(10000), 0);
    // A converter left running could still write its file after the window has gone, so the check
    // for the file waits a little.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(m_pics + "one.jpg"));
}

void WindowEndToEndTest::noArgumentLocksDownAndEnterCloses()
{
    RunningProgram program({});
    QVERIFY(!program.window().isEmpty());
    // The window can be visible before it has this title, so the title is asked for repeatedly for
    // up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(program.title(), QStringLiteral("Command line empty !!!!!!!!!!"), 5000);
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(10000), 0);
}

void WindowEndToEndTest::aMissingFileAsksForOne()
{
    RunningProgram program({m_pics + "gone.ppm"});
    QVERIFY(!program.window().isEmpty());
    // The window manager lists the window under the program's name.
    QCOMPARE(program.title(), QStringLiteral("batchconv"));
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(10000), 0);
}

void WindowEndToEndTest::theMenuEntryAsksForPictures()
{
    // As the menu starts it: batchconv-selection without files. Qt's own file dialog (no desktop here)
    // opens in the home folder; two names typed into it, Enter, and the window holds them as a list.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), m_pics);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("BATCHCONV_CHOOSE"), QStringLiteral("1"));
    RunningProgram program({}, environment);
    QVERIFY(!program.window().isEmpty());
    QCOMPARE(program.title(), QStringLiteral("batchconv: pictures to convert"));
    program.type(QStringLiteral("\"one.ppm\" \"two.ppm\""));
    program.pressKey(QStringLiteral("Return"));
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = program.windowNamed(QStringLiteral("Batch Conversion"))).isEmpty(),
                             10000);
    program.setWindow(window);
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);
    QVERIFY(startsWith(m_pics + "one.jpg", "\xFF\xD8\xFF"));
    QVERIFY(startsWith(m_pics + "two.jpg", "\xFF\xD8\xFF"));
    QVERIFY(!QFileInfo::exists(m_pics + "three.b.jpg"));
}

void WindowEndToEndTest::picturesDroppedOnTheWindowConvert()
{
    // A bare start is locked down; two pictures dragged from another program and dropped on it open as a
    // list, which Enter converts.
    RunningProgram program({});
    QVERIFY(!program.window().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(program.title(), QStringLiteral("Command line empty !!!!!!!!!!"), 5000);
    QProcess source;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    source.setProcessEnvironment(environment);
    source.start(QStringLiteral(DRAGSOURCE_PATH), {m_pics + "one.ppm", m_pics + "three.b.ppm"});
    QVERIFY(source.waitForStarted());
    const QString from =
        xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(source.processId())})
            .section(u'\n', 0, 0);
    QVERIFY(!from.isEmpty());
    QTest::qWait(300);
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), from,
             QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("mousedown"), QStringLiteral("1")});
    // The drag goes over to the window in steps, as a hand moves it.
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(50);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), program.window(),
                 QString::number(100 + (10 - step) * 20), QString::number(40)});
    }
    QTest::qWait(200);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTRY_VERIFY_WITH_TIMEOUT(source.canReadLine(), 10000);
    QCOMPARE(source.readLine().trimmed(), QByteArray("taken"));

    // The window on the dropped pictures takes the place of the locked-down one.
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = program.windowNamed(QStringLiteral("Batch Conversion"))).isEmpty(),
                             10000);
    source.kill();
    source.waitForFinished();
    program.setWindow(window);
    program.pressKey(QStringLiteral("Return"));
    QCOMPARE(program.waitForExit(), 0);
    QVERIFY(startsWith(m_pics + "one.jpg", "\xFF\xD8\xFF"));
    QVERIFY(startsWith(m_pics + "three.b.jpg", "\xFF\xD8\xFF"));
    QVERIFY(!QFileInfo::exists(m_pics + "two.jpg"));
}

// The test itself shows no window and needs no GUI application object; the windows belong to the
// program it starts.
QTEST_GUILESS_MAIN(WindowEndToEndTest)
#include "tst_window_e2e.moc"
