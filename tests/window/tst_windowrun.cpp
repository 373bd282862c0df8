// The window around a run: what it hands the run engine, and how it shows what the engine reports.
// The engine's own rules (conflicts, deletions, verification) are tested in tests/conversion.
#include "convertertestbed.h"
#include "designtexts.h"
#include "startup/startup.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/filelist.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <cstdio>

using namespace batchconv;
using test::ConverterSetup;

namespace {

// A file that cannot be opened reads as empty, which makes a comparison with expected content fail
// without a check of its own.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives one status for each unloaded signal. Comparing the result with a one-element list
// therefore checks the status and also that the window reported its end exactly once.
QList<QVariant> unloadStatuses(const QSignalSpy &spy)
{
    QList<QVariant> statuses;
    for (const QList<QVariant> &signal : spy)
        statuses << signal.value(0);
    return statuses;
}

/**
 * The tooltip the file list shows when the pointer rests on one of its lines, as the window's user sees it:
 * the converter's own words for that line, or none.
 */
QString toolTipOfLine(const Form1 &form, int line)
{
    QPlainTextEdit *list = form.controls().fileList;
    QToolTip::hideText();
    // QToolTip is shared by the whole program and may take a moment to go. Without the wait, the
    // previous line's tooltip could be taken for this one's.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("<a tooltip that does not go>");
    const QTextBlock block = list->document()->findBlockByNumber(line);
    // A missing line returns a text of its own, so that it cannot pass for a line without a
    // tooltip, which returns an empty string.
    if (!block.isValid())
        return QStringLiteral("<no line %1>").arg(line);
    // cursorRect() answers in viewport coordinates, which is why the event is sent to the viewport
    // and not to the list itself.
    const QPoint at = list->cursorRect(QTextCursor(block)).center();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// QPlainTextEdit::toPlainText() turns the first of these into an ordinary space and the second
// into a line break, so file names holding them show whether the entries survive the list
// unchanged.
const QString nbsp = QString(QChar(0x00A0));
const QString lineSeparator = QString(QChar::LineSeparator);

} // namespace

class WindowRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionsAreFixedWhenTheRunStarts();
    void progress_data();
    void progress();
    void entriesAreExactlyWhatTheListShows_data();
    void entriesAreExactlyWhatTheListShows();
    void reportIsReadable();
    void leftOutNamesAreShown();
    void keptSourceIsShownWithoutFailing_data();
    void keptSourceIsShownWithoutFailing();
    void sourceReplacedDuringItsConversionStays();
    void secondClickIsIgnored();
    void closingFinishesTheEntriesInFlight();
    void escapeStatus_data();
    void escapeStatus();
    void noJobCloses();
    void singleFileWaitsBesideTheSource_data();
    void singleFileWaitsBesideTheSource();
    void singleFileWithExistingDestination();

private:
    // The content of the file is the converter's script: "sleep=300 stderr=cannot-decode exit=4"
    // makes it wait, print that message and end with 4. Underscores in the message come out as
    // blanks.
    QString picture(const QString &name, const QByteArray &script = "picture");
    Form1 &openList(const QStringList &sources);
    Form1 &open(const QString &argument);
    /** Presses the convert button and waits until the window closed or shows its report. */
    void runToTheEnd(const QSignalSpy &unloaded);
    void setDeleteAfter(bool toTrash);
    QString trashed(const QString &name) const;
    QList<QStringList> calls() const { return test::loggedCalls(m_log); }
    const Controls &c() const { return m_form->controls(); }

    QTemporaryDir m_home;
    // Declared before the platform and the form, so that these are destroyed first: the form works
    // with the platform, and both with the folders.
    std::unique_ptr<test::RunFolders> m_folders;
    QString m_pictures;
    QString m_programFolder;
    QString m_log;
    std::unique_ptr<test::TestPlatform> m_platform;
    std::unique_ptr<Form1> m_form;
};

void WindowRunTest::initTestCase()
{
    // A trash of our own, on the same file system as the pictures.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // The home trash is the Trash folder under XDG_DATA_HOME, so this keeps deleted test files out
    // of the user's own trash and lets trashed() find them.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
    QVERIFY(QDir().mkpath(m_home.filePath("data")));
    // Two converters at a time. The tests that close the window in mid-run or sort the log depend
    // on this number.
    qputenv("BATCHCONV_JOBS", "2");
}

void WindowRunTest::init()
{
    // init() runs before each data row too, so no row sees the pictures or the log of another.
    m_folders = std::make_unique<test::RunFolders>();
    QVERIFY(m_folders->isValid());
    m_pictures = m_folders->pictures;
    m_programFolder = m_folders->programFolder;
    m_log = m_folders->log;
    // Rows reuse names such as beach.bmp; one left in the trash by an earlier row would make a
    // missing deletion look done.
    QDir(m_home.filePath("data/Trash")).removeRecursively();
}

void WindowRunTest::cleanup()
{
    // The form goes first, as it was built on the platform and may still use it while closing
    // down.
    m_form.reset();
    m_platform.reset();
    m_folders.reset();
    // Done here and not in the test that sets it, because a failed check leaves the test function
    // early and the variable would then reach the next test.
    qunsetenv("BATCHCONV_LEFT_OUT");
}

QString WindowRunTest::picture(const QString &name, const QByteArray &script)
{
    // The name may contain a subfolder, as in "my photos/a.b.tif".
    const QString path = m_pictures + u'/' + name;
    test::writeFile(path, script);
    return path;
}

Form1 &WindowRunTest::openList(const QStringList &sources)
{
    const QString listPath = m_folders->filePath("cmd0001.tmp");
    // No sources give an empty file; joining alone would leave a single line break, and so one
    // blank line.
    test::writeFile(listPath, sources.isEmpty() ? QByteArray() : (sources.join('\n') + '\n').toUtf8());
    return open(listPath);
}

Form1 &WindowRunTest::open(const QString &argument)
{
    // The old form must be gone before its platform is replaced in the next line.
    m_form.reset();
    m_platform = std::make_unique<test::TestPlatform>(QStringList{argument}, m_programFolder);
    m_form = std::make_unique<Form1>(*m_platform);
    // The state is computed from the argument, so it is the content of the files that decides
    // between list, single file and no job.
    m_form->start(startup::computeStartup(*m_platform));
    return *m_form;
}

void WindowRunTest::runToTheEnd(const QSignalSpy &unloaded)
{
    c().convertButton->click();
    // A run ends in one of two ways: without anything to report the window closes and emits
    // unloaded, otherwise it stays open with a summary that begins with "Converted ". Waiting for
    // only one of them would time out on the other.
    QTRY_VERIFY_WITH_TIMEOUT(!unloaded.isEmpty() || c().statusLine->text().startsWith("Converted "), 20000);
}

void WindowRunTest::setDeleteAfter(bool toTrash)
{
    c().deleteAfterCheck->setChecked(true);
    (toTrash ? c().trashOption : c().deleteForGoodOption)->setChecked(true);
}

QString WindowRunTest::trashed(const QString &name) const
{
    // The name stays unchanged because init() empties the trash, so there is no earlier file of
    // that name to avoid.
    return m_home.filePath("data/Trash/files/" + name);
}

void WindowRunTest::optionsAreFixedWhenTheRunStarts()
{
    // The waits keep the run going while the controls are changed under it further down.
    const QString beach = picture("beach.bmp", "sleep=400");
    const QString spaced = picture("my photos/a.b.tif", "sleep=400");
    const QString plain = picture("scan", "sleep=100");
    Form1 &form = openList({beach, spaced, plain});
    // Index 84 is the entry for 85, which is expected as /jpgq=85 in the calls.
    c().qualityList->setCurrentIndex(84);
    QSignalSpy unloaded(&form, &Form1::unloaded);

    c().convertButton->click();
    // Everything that feeds the run is locked while it runs; what is changed anyway has no effect.
    for (QWidget *control : std::initializer_list<QWidget *>{
             c().formatList, c().qualityList, c().qualitySlider, c().overwriteCheck, c().deleteAfterCheck,
             c().trashFrame, c().trashOption, c().deleteForGoodOption, c().fileList})
        QVERIFY2(!control->isEnabled(), control->metaObject()->className());
    // Index 10 would lead to .png destinations, the check box to deleted sources and late.bmp to a
    // fourth call, so each of the three changes would leave its own trace.
    c().formatList->setCurrentIndex(10);
    c().deleteAfterCheck->setChecked(true);
    setFileListEntries(c().fileList, {picture("late.bmp")});
    QTRY_VERIFY_WITH_TIMEOUT(!unloaded.isEmpty(), 20000);

    const QString cwd = QDir::currentPath();
    QList<QStringList> logged = calls();
    // Two converters work side by side, so the order in which they write to the log is not fixed;
    // both lists are sorted before they are compared.
    std::sort(logged.begin(), logged.end());
    // A call is logged as working folder, source, then options. Only the last suffix is replaced:
    // a.b.tif becomes a.b.jpg, and scan, which has none, becomes scan.jpg.
    QList<QStringList> expected{
        {cwd, beach, "/jpgq=85", "/convert=" + m_pictures + "/beach.jpg"},
        {cwd, spaced, "/jpgq=85", "/convert=" + m_pictures + "/my photos/a.b.jpg"},
        {cwd, plain, "/jpgq=85", "/convert=" + m_pictures + "/scan.jpg"},
    };
    std::sort(expected.begin(), expected.end());
    QCOMPARE(logged, expected);
    QVERIFY(QFile::exists(beach) && QFile::exists(spaced) && QFile::exists(plain));
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    // The moving caption, then the name of the entry last reached.
    QCOMPARE(c().statusLine->text(), test::movingCaption + "..   scan");
}

void WindowRunTest::progress_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<uint>("finalColor");

    QTest::newRow("three entries") << 3
                                   << QStringList{" 33%  1 of 3", " 66%  2 of 3", " 100%  3 of 3",
                                                  "100%  3 of 3"}
                                   << 0xFFC0D4u;
    QTest::newRow("twelve entries: 0xFFC0FC, then one step") << 12 << QStringList{} << 0xFFC101u;
    QTest::newRow("thirteen entries: capped") << 13 << QStringList{} << 0xFFC0FCu;
    QTest::newRow("empty list") << 0 << QStringList{" 100%"} << 0xFFC0C5u;
}

void WindowRunTest::progress()
{
    QFETCH(int, entries);
    QFETCH(QStringList, texts);
    QFETCH(uint, finalColor);

    QStringList sources;
    for (int i = 0; i < entries; ++i)
        sources << picture(QString("p%1.bmp").arg(i));
    Form1 &form = openList(sources);
    QSignalSpy shown(c().progressBar, &QLineEdit::textChanged);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    runToTheEnd(unloaded);

    QVERIFY(c().progressBar->isVisibleTo(&form));
    if (!texts.isEmpty()) {
        // Painted at a steady pace, a step may be passed over when the next comes soon after it, but none
        // is shown out of order, and the full bar always stands: the last step, then the run's end.
        QStringList shownTexts;
        for (const QList<QVariant> &signal : shown)
            shownTexts << signal.value(0).toString();
        qsizetype at = 0;
        for (const QString &text : std::as_const(shownTexts)) {
            while (at < texts.size() && texts.at(at) != text)
                ++at;
            QVERIFY2(at < texts.size(), qPrintable(shownTexts.join(u'|')));
        }
        const qsizetype last = std::min<qsizetype>(2, texts.size());
        QCOMPARE(shownTexts.mid(shownTexts.size() - last), texts.mid(texts.size() - last));
    }
    QCOMPARE(c().progressBar->text(),
             entries == 0 ? QString(" 100%") : QString("100%  %1 of %1").arg(entries));
    // The run has ended: the bar stands over the design's whole width, neither short of it nor past it.
    QCOMPARE(widthTwips(c().progressBar), 7635.0);
    QCOMPARE(backColor(c().progressBar), finalColor);
    QCOMPARE(calls().size(), entries);
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

void WindowRunTest::entriesAreExactlyWhatTheListShows_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("lookalike"); // not listed: must be neither converted nor deleted
    QTest::addColumn<bool>("edited");

    // The lookalike has an ordinary space where the listed name has a no-break space, so a name
    // that was converted on its way through the list would hit the wrong file.
    QTest::newRow("no-break space") << "a" + nbsp + "b.png"
                                    << "a b.png" << false;
    QTest::newRow("no-break space, list edited") << "a" + nbsp + "b.png"
                                                 << "a b.png" << true;
    // Split at the separator, this name would leave "y.png" as an entry of its own, and that file
    // exists.
    QTest::newRow("line separator") << "x" + lineSeparator + "y.png"
                                    << "y.png" << false;
    QTest::newRow("line separator, list edited") << "x" + lineSeparator + "y.png"
                                                 << "y.png" << true;
}

void WindowRunTest::entriesAreExactlyWhatTheListShows()
{
    QFETCH(QString, listed);
    QFETCH(QString, lookalike);
    QFETCH(bool, edited);

    const QString source = picture(listed);
    const QString other = picture(lookalike);
    // A name split at the separator would leave a relative entry: make it name a file too.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(m_pictures);
    Form1 &form = openList({source});
    if (edited) {
        c().fileList->appendPlainText(QString()); // the user touched the list; its entries stay the same
        // Makes sure that the edited rows really differ from the others: the document must count
        // as changed by the user.
        QVERIFY(c().fileList->document()->isModified());
    }
    // With deletion for good switched on, a mistaken entry costs the lookalike its file, which the
    // check on its content then shows.
    setDeleteAfter(false);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    runToTheEnd(unloaded);
    // Put back before the comparisons below, as a failing one leaves the function at once.
    QDir::setCurrent(previousFolder);

    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    QCOMPARE(calls().size(), 1);
    // Position 1 of a logged call is the source; position 0 is the working folder.
    QCOMPARE(calls()[0].value(1), source);
    QVERIFY(!QFile::exists(source));
    QCOMPARE(contentOf(other), "picture");
    // chopped(4) takes off ".png": the output keeps the special character in its name.
    QVERIFY(QFile::exists(m_pictures + '/' + listed.chopped(4) + ".jpg"));
}

void WindowRunTest::reportIsReadable()
{
    // The corrupt entry fails after the missing one; the report keeps the list's order all the same.
    const QString corrupt = picture("corrupt.png", "sleep=300 stderr=cannot-decode exit=4");
    const QString good = picture("good.bmp");
    const QString missing = m_pictures + "/missing.png";
    Form1 &form = openList({corrupt, good});
    // The user types a last line and presses no Enter after it: it is an entry all the same.
    c().fileList->moveCursor(QTextCursor::End);
    // Typed key by key into the list, so that the entry reaches the run through the editor and not
    // through the file.
    QTest::keyClicks(c().fileList, missing);
    setDeleteAfter(true);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    runToTheEnd(unloaded);

    // A failure keeps the window open, since closing would take the report with it.
    QVERIFY(unloaded.isEmpty());
    // Delete After applies only to what was converted: the failed source stays, the good one goes.
    QVERIFY(QFile::exists(corrupt));
    QVERIFY(!QFile::exists(good));
    // The summary stands at normal contrast: enabled, but not to be edited.
    QCOMPARE(c().statusLine->text(), "Converted 1, skipped 0, failed 2");
    QVERIFY(c().statusLine->isEnabled());
    QVERIFY(c().statusLine->isReadOnly());
    QVERIFY(!c().progressBar->isVisibleTo(&form));
    const QStringList report = fileListEntries(c().fileList);
    QCOMPARE(report.size(), 2);
    QVERIFY2(report[0].startsWith(corrupt + ": "), qPrintable(report[0]));
    // The converter's message names the file as well; the report must not repeat the path it
    // already begins with.
    QCOMPARE(report[0].count(corrupt), 1);
    QVERIFY2(report[1].startsWith(missing + ": "), qPrintable(report[1]));
    // The converter's own line stays at hand for the failed entry, as the tooltip of its line.
    form.show();
    // The form has been hidden so far. The tooltips need a laid-out, visible list, because they
    // are looked up by position.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(toolTipOfLine(form, 0), "i_view32.exe: " + corrupt + ": cannot-decode");
    QCOMPARE(toolTipOfLine(form, 1), QString()); // missing.png: nothing the converter said
    QCOMPARE(toolTipOfLine(form, 2), QString()); // below the report

    // Esc ends at once, yet still tells the caller that something failed; so does the button.
    QTest::keyClick(&form, Qt::Key_Escape);
    // Esc ends the program through the platform, which here only records the status, so the form
    // lives on and the button can be tried next.
    QCOMPARE(m_platform->endedWith, 1);
    c().convertButton->click();
    // One status in all: after a finished run the button closes the window and does not start
    // another run.
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{1});
}

void WindowRunTest::leftOutNamesAreShown()
{
    // The name holds a backslash followed by the letter n, standing for the line break; the real
    // line break at the end closes the entry.
    qputenv("BATCHCONV_LEFT_OUT", "/media/odd\\nname.png\n");
    const QString good = picture("good.bmp");
    Form1 &form = openList({good});
    QVERIFY2(form.windowTitle().contains("1 left out"), qPrintable(form.windowTitle()));
    QSignalSpy unloaded(&form, &Form1::unloaded);
    runToTheEnd(unloaded);

    QVERIFY(unloaded.isEmpty());
    // The left-out name counts as failed although the converter never saw it, so the window stays
    // open to show it.
    QCOMPARE(c().statusLine->text(), "Converted 1, skipped 0, failed 1");
    QCOMPARE(fileListEntries(c().fileList),
             QStringList{"/media/odd\\nname.png: left out: the name holds a line break"});
}

void WindowRunTest::keptSourceIsShownWithoutFailing_data()
{
    QTest::addColumn<bool>("listMode");
    QTest::newRow("list") << true;
    QTest::newRow("single file") << false;
}

void WindowRunTest::keptSourceIsShownWithoutFailing()
{
    QFETCH(bool, listMode);
    // Unlike exit=4, exit=6 still counts as converted: anim.png is there, but the source holds
    // more frames than the result and must not be deleted.
    const QString anim = picture("anim.gif", "stderr=only_the_first_of_3_frames_fits_png exit=6");
    const QString good = picture("good.bmp");
    Form1 &form = listMode ? openList({anim, good}) : open(anim);
    c().formatList->setCurrentIndex(10); // png
    setDeleteAfter(true);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    runToTheEnd(unloaded);

    QVERIFY(unloaded.isEmpty());
    QVERIFY(QFile::exists(anim));
    QVERIFY(QFile::exists(m_pictures + "/anim.png"));
    // In list mode good.bmp is an entry and its source is deleted; in single-file mode it is no
    // part of the job and stays.
    QCOMPARE(QFile::exists(good), !listMode);
    QCOMPARE(
        c().statusLine->text(),
        QString("Converted %1, skipped 0, failed 0; 1 source kept: first frame only").arg(listMode ? 2 : 1));
    // In single-file mode the list is hidden from the start, so the report has to bring it into
    // view.
    QVERIFY(c().fileList->isVisibleTo(&form));
    QCOMPARE(fileListEntries(c().fileList),
             QStringList{anim + ": kept: only the first of 3 frames fits png"});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(toolTipOfLine(form, 0), "i_view32.exe: " + anim + ": only the first of 3 frames fits png");

    // Nothing failed: Esc and closing the window both end the program with success.
    QTest::keyClick(&form, Qt::Key_Escape);
    // A kept source is reported but is not a failure, so the status is 0, where the failed entries
    // of reportIsReadable() give 1.
    QCOMPARE(m_platform->endedWith, 0);
    form.close();
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

void WindowRunTest::sourceReplacedDuringItsConversionStays()
{
    const QString large = picture("large.png", "sleep=600");
    const QString small = picture("small.png");
    Form1 &form = openList({large, small});
    setDeleteAfter(false);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    // While its converter is at work, a new version is renamed over it, as an editor saves.
    QTimer::singleShot(250, &form, [&] {
        test::writeFile(large + ".new", "the new version");
        QVERIFY(::rename(QFile::encodeName(large + ".new").constData(),
                         QFile::encodeName(large).constData()) == 0);
    });
    runToTheEnd(unloaded);

    QVERIFY(unloaded.isEmpty());
    QCOMPARE(c().statusLine->text(),
             QString("Converted 2, skipped 0, failed 0; 1 source kept: it changed during its conversion"));
    QCOMPARE(fileListEntries(c().fileList),
             QStringList{large + ": kept: the source was replaced during its conversion"});
    QFile kept(large);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the new version"));
    QVERIFY(QFile::exists(m_pictures + "/large.jpg"));
    QVERIFY(!QFile::exists(small));
}

void WindowRunTest::secondClickIsIgnored()
{
    const QString first = picture("first.bmp", "sleep=400");
    const QString second = picture("second.bmp");
    Form1 &form = openList({first, second});
    QSignalSpy unloaded(&form, &Form1::unloaded);
    // Fires from the event loop while runToTheEnd() is waiting, at a point where first.bmp is
    // still asleep.
    QTimer::singleShot(100, &form, [this] { c().convertButton->click(); });
    runToTheEnd(unloaded);

    // A second run would have logged the two entries again.
    QCOMPARE(calls().size(), 2);
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

void WindowRunTest::closingFinishesTheEntriesInFlight()
{
    // Two converters at once: the first two are in flight when the window is closed.
    const QString first = picture("first.bmp", "sleep=600");
    const QString second = picture("second.bmp", "sleep=600");
    const QString third = picture("third.bmp");
    Form1 &form = openList({first, second, third});
    setDeleteAfter(false);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    c().convertButton->click();
    // Both calls must be in the log before the window is closed; closing earlier could catch the
    // run before the second converter has started.
    QTRY_COMPARE(calls().size(), 2);
    form.close();
    QTRY_VERIFY_WITH_TIMEOUT(!unloaded.isEmpty(), 20000);

    // The count is still two, so closing let nothing new begin.
    QCOMPARE(calls().size(), 2);
    QVERIFY(QFile::exists(m_pictures + "/first.jpg") && QFile::exists(m_pictures + "/second.jpg"));
    QVERIFY(!QFile::exists(first) && !QFile::exists(second)); // their deletions belong to them
    QVERIFY(QFile::exists(third));
    // An entry never converted: the caller must not take this for a finished run.
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{1});
}

void WindowRunTest::escapeStatus_data()
{
    QTest::addColumn<bool>("duringRun");
    QTest::newRow("before any run") << false;
    QTest::newRow("during a run") << true;
}

void WindowRunTest::escapeStatus()
{
    QFETCH(bool, duringRun);
    const QString source = picture("slow.bmp", "sleep=500");
    Form1 &form = openList({source});
    setDeleteAfter(false);
    if (duringRun)
        c().convertButton->click();
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(m_platform->endedWith, duringRun ? 1 : 0);
    // The window vanishes in the middle of a run: the desktop is told how far it got.
    QCOMPARE(m_platform->notices,
             duringRun ? QStringList{"Stopped: converted 0 of 1 picture"} : QStringList{});
    // The converter goes on by itself; the window no longer deletes its source.
    QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(m_pictures + "/slow.jpg"), duringRun, 5000);
}

void WindowRunTest::noJobCloses()
{
    Form1 &form = open(m_pictures + "/nothing-here.bmp");
    QCOMPARE(form.jobKind(), startup::JobKind::None);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    c().convertButton->click();

    QVERIFY(c().progressBar->isVisibleTo(&form));
    // Compared without waiting: with no job there is no converter to wait for, and the click
    // itself closes the window.
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
    QCOMPARE(calls().size(), 0);
}

void WindowRunTest::singleFileWaitsBesideTheSource_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("deleteAfter");
    QTest::addColumn<bool>("converted");

    QTest::newRow("converted") << QByteArray("sleep=300") << false << true;
    QTest::newRow("converted, Delete After") << QByteArray("sleep=300") << true << true;
    QTest::newRow("converter failed") << QByteArray("sleep=300 stderr=not-a-picture exit=4") << true << false;
}

void WindowRunTest::singleFileWaitsBesideTheSource()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, deleteAfter);
    QFETCH(bool, converted);

    const QString source = picture("beach.bmp", script);
    Form1 &form = open(source);
    QCOMPARE(form.jobKind(), startup::JobKind::SingleFile);
    // In single-file mode the status line is where the user types the new base name; index 1 below
    // supplies the suffix gif.
    c().statusLine->setText("beach2");
    c().formatList->setCurrentIndex(1);
    if (deleteAfter)
        setDeleteAfter(true);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    runToTheEnd(unloaded);

    // A single file is converted from within its own folder and to a bare file name, where a list
    // uses full destination paths. The quality option is absent because gif is not jpg.
    QCOMPARE(calls(), (QList<QStringList>{{m_pictures, source, "/convert=beach2.gif"}}));
    // The file is there in the failed row as well, so success has to be judged by the converter's
    // status and not by the presence of its output.
    QVERIFY(QFile::exists(m_pictures + "/beach2.gif"));
    // The source goes only when both hold. The failed row has Delete After on and must still keep
    // it.
    QCOMPARE(QFile::exists(source), !(converted && deleteAfter));
    QCOMPARE(QFile::exists(trashed("beach.bmp")), converted && deleteAfter);
    if (converted) {
        QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
        return;
    }
    // A failure stays on screen with its reason, and ends the program with a failing status.
    QVERIFY(unloaded.isEmpty());
    QCOMPARE(c().statusLine->text(), "Converted 0, skipped 0, failed 1");
    QVERIFY(c().fileList->isVisibleTo(&form));
    QVERIFY(fileListEntries(c().fileList).value(0).startsWith(source + ": "));
    form.close();
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{1});
}

void WindowRunTest::singleFileWithExistingDestination()
{
    const QString source = picture("beach.bmp");
    // Content that differs from what a conversion would write, so that an overwritten file can be
    // told from an untouched one.
    const QString existing = picture("beach.gif", "old");
    Form1 &form = open(source);
    c().formatList->setCurrentIndex(1);
    QSignalSpy unloaded(&form, &Form1::unloaded);
    c().convertButton->click();

    // Nothing converted, and the window says why before it closes.
    QTRY_COMPARE(c().statusLine->text(), "Converted 0, skipped 1, failed 0");
    QCOMPARE(fileListEntries(c().fileList), QStringList{source + ": skipped: exists; Overwrite is off"});
    QCOMPARE(calls().size(), 0);
    QCOMPARE(contentOf(existing), "old");
    // The skip is reported in the window alone, without a sound or a message box to dismiss.
    QCOMPARE(m_platform->beeps, 0);
    QVERIFY(m_platform->notices.isEmpty());
    form.close();
    // A skipped file is no failure: the status is 0 although nothing was converted.
    QCOMPARE(unloadStatuses(unloaded), QList<QVariant>{0});
}

QTEST_MAIN(WindowRunTest)
#include "tst_windowrun.moc"
