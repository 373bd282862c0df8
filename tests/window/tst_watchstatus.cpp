/*
 * Drives the window's status watcher and checks both what a tick shows and that a tick with
 * nothing new leaves the controls alone. One test calls watchStatus directly for exact steps,
 * while the others let the real timer tick and wait for its effect. ChangeCounter, a title spy and
 * a snapshot of the shown texts together detect needless writes. The picture and list file that
 * initTestCase writes serve the tests after it.
 */
#include "designtexts.h"
#include "startedwindow.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace batchconv;
using batchconv::test::StartedWindow;
using batchconv::test::writeFile;

namespace {

const QString &warning = test::destinationWarning;
const QString &qualityNote = test::qualityNote;
// Position of png in the format list, counted from 0; index 0 is jpg, the format of the source
// picture.
constexpr int pngIndex = 10;

/** Counts the caption and enabled-state changes of a window and of every control in it. */
class ChangeCounter : public QObject
{
public:
    // Watches the form and the widgets that exist at this moment, nested ones included; a control
    // created later would not be counted.
    explicit ChangeCounter(Form1 &form)
    {
        form.installEventFilter(this);
        for (QWidget *control : form.findChildren<QWidget *>())
            control->installEventFilter(this);
    }

    int changes = 0;

protected:
    // Returning false passes the event on, so the window behaves as it would without the counter.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::EnabledChange)
            ++changes;
        return false;
    }
};

// A snapshot in a fixed order, taken before and after some ticks and compared as a whole.
QStringList shownTexts(const Form1 &form)
{
    const Controls &c = form.controls();
    return {form.windowTitle(), c.statusLine->text(), c.qualityNoteLabel->text(), c.convertButton->text()};
}

/** Whether the quality list, its slider and their label are enabled, in that order. */
QList<bool> qualityEnabled(const Form1 &form)
{
    const Controls &c = form.controls();
    return {c.qualityList->isEnabled(), c.qualitySlider->isEnabled(), c.qualityLabel->isEnabled()};
}

const QList<bool> allEnabled{true, true, true};
const QList<bool> noneEnabled{false, false, false};

} // namespace

/** The window shows what each tick of the status watcher computes, and writes only what changed. */
class WatchStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsWhatTheTickComputes();
    void steadyTickWritesNothing_data();
    void steadyTickWritesNothing();
    void locksDownWithoutCommandLine();

private:
    // A member, so the folder and its files last as long as the test object and are removed with
    // it.
    QTemporaryDir m_dir;
    QString m_pics;
    QString m_source;
};

void WatchStatusTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_pics = QDir(m_dir.path()).canonicalPath() + "/My Pics/";
    m_source = m_pics + "holiday.jpg";
    writeFile(m_source, "picture");
    // Lies in the same folder as the picture, so the data rows can name either one relative to
    // m_pics.
    writeFile(m_pics + "cmd1.tmp", (m_source + "\r\n").toUtf8());
}

// Each step changes one input, calls a single tick and reads the result, so no waiting is needed.
// The steps build on each other: the png chosen in the second still holds when trip is typed.
void WatchStatusTest::showsWhatTheTickComputes()
{
    StartedWindow window({m_source}, StartedWindow::TimerStopped);
    Form1 &form = *window.form;
    const Controls &c = form.controls();

    form.watchStatus();
    // Converting holiday.jpg to jpg would write onto the source itself, hence the warning with the
    // target's name.
    QCOMPARE(form.windowTitle(), warning + "holiday.jpg");
    QCOMPARE(qualityEnabled(form), allEnabled);
    QCOMPARE(c.qualityNoteLabel->text(), qualityNote);

    c.formatList->setCurrentIndex(pngIndex);
    form.watchStatus();
    // The target is now holiday.png, which does not exist, so the caption goes back to the
    // source's full path. The quality controls and their note go off with a png target.
    QCOMPARE(form.windowTitle(), m_source);
    QCOMPARE(qualityEnabled(form), noneEnabled);
    QCOMPARE(c.qualityNoteLabel->text(), QString());

    // The status line is read afresh on every tick.
    writeFile(m_pics + "trip.png", "picture");
    c.statusLine->setText("trip");
    form.watchStatus();
    // Base name trip and format png give trip.png, which was written just above, so the warning
    // returns for a file other than the source.
    QCOMPARE(form.windowTitle(), warning + "trip.png");

    c.formatList->setCurrentIndex(0);
    form.watchStatus();
    QCOMPARE(qualityEnabled(form), allEnabled);
    QCOMPARE(c.qualityNoteLabel->text(), qualityNote);
}

// The rows cover captions with and without a warning, a wildcard name, list mode in two formats
// and an argument that names no file.
void WatchStatusTest::steadyTickWritesNothing_data()
{
    QTest::addColumn<QString>("argument"); // relative to the source folder
    QTest::addColumn<QString>("baseName"); // typed into the status line in single-file mode
    QTest::addColumn<int>("format");

    const QString picture = "holiday.jpg", list = "cmd1.tmp", missing = "none.jpg";
    QTest::newRow("warning") << picture << "holiday" << 0;
    QTest::newRow("source") << picture << "holiday" << pngIndex;
    QTest::newRow("wildcard warning") << picture << "h*" << 0;
    QTest::newRow("list") << list << "" << 0;
    QTest::newRow("list, other format") << list << "" << pngIndex;
    QTest::newRow("naming nothing") << missing << "" << 0;
}

void WatchStatusTest::steadyTickWritesNothing()
{
    QFETCH(QString, argument);
    QFETCH(QString, baseName);
    QFETCH(int, format);

    // Ticking for real: the timer drives the watcher as in the program.
    StartedWindow window({m_pics + argument});
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    c.formatList->setCurrentIndex(format);
    // Only in single-file mode is the status line a name to type; the other rows leave baseName
    // empty and unused.
    if (form.jobKind() == startup::JobKind::SingleFile)
        c.statusLine->setText(baseName);
    QSignalSpy ticks(c.statusTimer, &QTimer::timeout);
    // Two ticks after the edits give the watcher time to show their result. Those writes are
    // legitimate and must be over before counting starts.
    QTRY_VERIFY(ticks.size() >= 2);

    const QStringList settled = shownTexts(form);
    // Installed only now, so the changes made while settling are not counted.
    const ChangeCounter counter(form);
    QSignalSpy titles(&form, &QWidget::windowTitleChanged);
    // Clearing the spy makes the next wait cover three further ticks instead of being met by the
    // earlier ones.
    ticks.clear();
    QTRY_VERIFY(ticks.size() >= 3);
    QCOMPARE(counter.changes, 0);
    QCOMPARE(titles.size(), 0);
    // The counter sees captions and enabled states only; comparing the texts also covers the
    // status line, the note and the button.
    QCOMPARE(shownTexts(form), settled);
}

// Started without arguments and with the timer stopped, the window is locked down by the first
// tick after start(), which the test waits for by its caption.
void WatchStatusTest::locksDownWithoutCommandLine()
{
    StartedWindow window({}, StartedWindow::TimerStopped);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    c.statusTimer->start();

    QTRY_COMPARE(form.windowTitle(), test::emptyCommandLine);
    QCOMPARE(c.statusLine->text(), test::emptyCommandLine);
    // The watcher has stopped its own timer, so no later tick replaces the message.
    QVERIFY(!c.statusTimer->isActive());
    QCOMPARE(c.convertButton->text(), test::exitCaption);
    QCOMPARE(form.jobKind(), startup::JobKind::None);
    const QList<QWidget *> lockedDown{c.overwriteCheck, c.statusLine,  c.spareField,
                                      c.fileList,       c.progressBar, c.qualitySlider,
                                      c.formatList,     c.qualityList, c.deleteAfterCheck};
    // The class name in the message tells which control was still enabled, as the loop itself does
    // not show it.
    for (QWidget *control : lockedDown)
        QVERIFY2(!control->isEnabled(), control->metaObject()->className());
    // Only the two ways out are left.
    QVERIFY(c.convertButton->isEnabled() && c.cancelButton->isEnabled());
}

QTEST_MAIN(WatchStatusTest)
#include "tst_watchstatus.moc"
