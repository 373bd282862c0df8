/*
 * Starts the main window on prepared input and compares its controls with the start-up state, the
 * saved settings, the files beside the program and the design's measurements. Most tests go
 * through StartedWindow, which takes the arguments, the timer choice and often a program folder;
 * showsTheStartupState instead hands a StartupState it built straight to Form1. The pictures and
 * the list file written by initTestCase are shared by the later tests, which read their paths from
 * the members. The status timer is kept stopped throughout, so a test that wants a tick's result
 * has to call watchStatus itself.
 */
#include "designtexts.h"
#include "startedwindow.h"
#include "startup/startup.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/controls.h"
#include "window/designtable.h"
#include "window/filelist.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace batchconv;
using batchconv::startup::JobKind;
using batchconv::startup::StartupState;
using batchconv::test::StartedWindow;
using batchconv::test::TestPlatform;
using batchconv::test::writeFile;

// QTest keeps the cells of a data table as QVariant, so the state has to be a known metatype
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(batchconv::startup::StartupState)

/** The window shows the value start-up computed, and every control it shows fits in it. */
class StartWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void showsTheStartupState_data();
    void showsTheStartupState();
    void showsPresetQuality_data();
    void showsPresetQuality();
    void takesIconBesideProgram();
    void offersTheFormatsTheConverterWrites_data();
    void offersTheFormatsTheConverterWrites();
    void designStateAfterStartup();
    void controlsInsideClientArea_data();
    void controlsInsideClientArea();

private:
    // Filled by initTestCase before any data function runs. m_pics ends in a slash, so file names
    // are appended to it directly.
    QString m_root;
    QString m_pics;
    QString m_list;
};

void StartWindowTest::initTestCase()
{
    // Static, because the folder is deleted with its QTemporaryDir: as a plain local it would be
    // gone before the first test used the files.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The canonical path has symbolic links resolved, so paths built on it have one spelling when
    // they are compared as strings.
    m_root = QDir(dir.path()).canonicalPath();
    m_pics = m_root + "/My Pics/";
    writeFile(m_pics + "pic 1.jpg", "picture");
    writeFile(m_pics + "pic 2.jpg", "picture");
    m_list = m_root + "/cmd1.tmp";
    // The list names one picture per line, each line ended by CR LF, the last one included.
    writeFile(m_list, (m_pics + "pic 1.jpg\r\n" + m_pics + "pic 2.jpg\r\n").toUtf8());
}

void StartWindowTest::showsTheStartupState_data()
{
    // Each row fills in only the fields that matter to it and leaves the others at StartupState's
    // defaults; the test then compares the controls with the same object, defaults included.
    QTest::addColumn<StartupState>("state");

    StartupState list;
    list.kind = JobKind::List;
    list.caption = test::batchCaption;
    list.statusText = test::batchCaption;
    list.statusEnabled = false;
    // Shown character for character: a no-break space and a line separator stay what they are.
    list.entries = {m_pics + "pic 1.jpg", m_pics + QString("a") + QChar(0x00A0) + "b.jpg",
                    m_pics + QString("c") + QChar(0x2028) + "d.jpg"};
    list.qualityNote = test::qualityNote;
    // An index, not a quality: 74 has to appear as " 75" in the list and as 74 on the slider.
    list.qualityIndex = 74;
    QTest::newRow("list") << list;

    StartupState single;
    single.kind = JobKind::SingleFile;
    single.caption = m_pics;
    single.statusText = "pic 1";
    single.source = {"pic 1", "pic 1.jpg", m_pics};
    single.longPath = m_pics + "pic 1.jpg";
    QTest::newRow("single file") << single;

    // Kind is left at its default here. Everything the state can switch off is off, and quality
    // index 0 checks the low end, shown as " 1".
    StartupState nothing;
    nothing.caption = "[] " + test::programCaption;
    nothing.statusText = test::needFile;
    nothing.statusEnabled = false;
    nothing.fileListEnabled = false;
    nothing.formatEnabled = false;
    nothing.qualityIndex = 0;
    QTest::newRow("nothing to convert") << nothing;
}

// Builds the form without StartedWindow, so the state under test comes from the data row alone and
// not from arguments or files.
void StartWindowTest::showsTheStartupState()
{
    QFETCH(StartupState, state);

    TestPlatform platform({m_pics + "pic 1.jpg"});
    Form1 form(platform);
    const Controls &c = form.controls();
    // A tick computes the caption and texts anew; with the timer stopped, the comparisons see what
    // start() wrote.
    c.statusTimer->stop();
    form.start(state);

    QCOMPARE(form.jobKind(), state.kind);
    QCOMPARE(form.windowTitle(), state.caption);
    QCOMPARE(c.statusLine->text(), state.statusText);
    QCOMPARE(c.statusLine->isEnabled(), state.statusEnabled);
    // Compared as a whole list, so the order and number of entries count as well as their
    // characters.
    QCOMPARE(fileListEntries(c.fileList), state.entries);
    QCOMPARE(c.fileList->isEnabled(), state.fileListEnabled);
    QCOMPARE(c.formatList->isEnabled(), state.formatEnabled);
    QCOMPARE(c.formatList->currentIndex(), 0);
    QCOMPARE(c.formatList->currentText(), QStringLiteral("jpg"));
    QCOMPARE(c.qualityList->currentIndex(), state.qualityIndex);
    // The list's text runs one ahead of its index and has a leading blank, while the slider holds
    // the index itself: index 74 gives " 75" and 74.
    QCOMPARE(c.qualityList->currentText(), QString(" %1").arg(state.qualityIndex + 1));
    QCOMPARE(c.qualitySlider->value(), state.qualityIndex);
    QCOMPARE(c.qualityNoteLabel->text(), state.qualityNote);
    QCOMPARE(c.convertButton->text(), test::convertCaption);
    QVERIFY(c.progressBar->isHidden());
    QCOMPARE(widthTwips(c.progressBar), 0.0);

    // Only a list has a file list to show; otherwise the window holds the options alone.
    const bool listMode = state.kind == JobKind::List;
    // The form is not shown in this test, so isVisible() would be false for every control.
    // isVisibleTo(&form) tells whether a control would appear once the form does.
    QCOMPARE(c.fileList->isVisibleTo(&form), listMode);
    QCOMPARE(c.separatorLine->isVisibleTo(&form), listMode);
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    // The width is the same in both modes. Without a list the window has no more height than its
    // minimum.
    QCOMPARE(form.outerHeightTwips(), listMode ? 3135.0 : form.minimumOuterHeightTwips());
}

// A null QByteArray stands for an absent file, which differs from a file that exists but names no
// quality; both must lead to 85.
void StartWindowTest::showsPresetQuality_data()
{
    QTest::addColumn<QByteArray>("settings"); // null: no settings file
    QTest::addColumn<QString>("shown");

    QTest::newRow("no settings file") << QByteArray() << " 85";
    QTest::newRow("no quality saved") << QByteArray("[JPEG]\n") << " 85";
    QTest::newRow("saved 75") << QByteArray("[JPEG]\nSave Quality=75\n") << " 75";
}

void StartWindowTest::showsPresetQuality()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);

    // A fresh program folder for each row, so settings written for one row cannot reach the next.
    QTemporaryDir program;
    QVERIFY(program.isValid());
    // isNull() and not isEmpty(): only the null value means that no file is written.
    if (!settings.isNull())
        writeFile(program.filePath("I_view32.ini"), settings);
    const StartedWindow window({m_pics + "pic 1.jpg"}, StartedWindow::TimerStopped, program.path());
    const Controls &c = window.form->controls();
    QCOMPARE(c.qualityList->currentText(), shown);
    // The shown text is turned back into a slider position: " 75" is trimmed to 75, and the slider
    // stands at 74.
    QCOMPARE(c.qualitySlider->value(), shown.trimmed().toInt() - 1);
}

// Three windows start one after the other with the same program folder, whose icon file is first
// absent, then unreadable, then valid. The first window supplies the reference for the second, so
// the order matters.
void StartWindowTest::takesIconBesideProgram()
{
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const StartedWindow plain({}, StartedWindow::TimerStopped, program.path());
    // One pixel near the middle of the 16 by 16 picture is enough to tell the icons apart.
    const qint64 designIcon = plain.form->windowIcon().pixmap(16).toImage().pixel(8, 8);

    writeFile(program.filePath("batchconv.ico"), "not an icon at all");
    const StartedWindow broken({}, StartedWindow::TimerStopped, program.path());
    // A file that is no icon must leave the design's icon in place rather than an empty one.
    QCOMPARE(broken.form->windowIcon().pixmap(16).toImage().pixel(8, 8), designIcon);

    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(program.filePath("batchconv.ico"), "ICO"));
    const StartedWindow withIcon({}, StartedWindow::TimerStopped, program.path());
    // QColor built from a pixel value ignores its alpha, so only the colour is compared.
    QCOMPARE(QColor(withIcon.form->windowIcon().pixmap(16).toImage().pixel(8, 8)), QColor(Qt::red));
}

// Our converter is tried with a list and with a single file, since the formats on offer must not
// depend on the kind of job.
void StartWindowTest::offersTheFormatsTheConverterWrites_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("our converter, a list") << true << QStringList{m_list};
    QTest::newRow("our converter, one file") << true << QStringList{m_pics + "pic 1.jpg"};
    QTest::newRow("a converter put in its place") << false << QStringList{m_list};
}

void StartWindowTest::offersTheFormatsTheConverterWrites()
{
    // Beside our own converter the six formats it refuses keep their places, disabled, with the reason;
    // another program in its place may write them, and every format stays offered.
    QFETCH(bool, ours);
    QFETCH(QStringList, arguments);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString converter = program.filePath("i_view32.exe");
    // The real converter is taken from the folder named by BATCHCONV_BIN_DIR. Without that
    // variable the copy fails and the row stops here.
    if (ours)
        QVERIFY(QFile::copy(qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe", converter));
    else
        writeFile(converter, "#!/bin/sh\nexit 0\n");
    // The converter has to lie in the folder before this line, because the format list is examined
    // as start-up leaves it.
    const StartedWindow started(arguments, StartedWindow::TimerStopped, program.path());
    QComboBox *list = started.form->controls().formatList;
    // Disabling a single entry and giving it a tooltip are features of the item model, not of the
    // combo box; a model of another type would end the test here.
    auto *model = qobject_cast<QStandardItemModel *>(list->model());
    QVERIFY(model);
    QCOMPARE(list->count(), 22);
    QStringList disabled;
    for (int index = 0; index < list->count(); ++index) {
        const QStandardItem *item = model->item(index);
        if (!item->isEnabled()) {
            disabled << item->text();
            QCOMPARE(item->toolTip(), "Not offered: the converter beside batchconv does not write " +
                                          item->text().toUpper() + " pictures");
        } else {
            QVERIFY(item->toolTip().isEmpty());
        }
    }
    // Listed in the order of the combo box, because the loop collects disabled entries by rising
    // index and the lists are compared in order.
    const QStringList refused{"lwf", "ldf", "ecw", "emf", "fsh", "jpm"};
    QCOMPARE(disabled, ours ? refused : QStringList());

    // The keys pass over what cannot be picked: Down from pgm reaches png, not ldf.
    list->setCurrentIndex(8);
    // Index 8 is pgm, 9 is ldf and 10 is png. With ldf disabled one key press moves from 8 to 10,
    // otherwise from 8 to 9.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentText(), ours ? QStringLiteral("png") : QStringLiteral("ldf"));
}

// Compares a freshly started single-file window with the design: first geometry and stacking, then
// the state and contents of the controls, and last the tab order.
void StartWindowTest::designStateAfterStartup()
{
    StartedWindow window({m_pics + "pic 1.jpg"}, StartedWindow::TimerStopped);
    Form1 &form = *window.form;
    const Controls &c = form.controls();

    // The rectangle is x, y, width and height in twips, relative to the control's own parent; the
    // two options are therefore measured inside the trash frame.
    struct Placement
    {
        QWidget *control;
        QRectF twips;
    };
    const Placement placements[] = {
        {c.qualitySlider, {5085, 315, 2280, 195}},
        {c.deleteAfterCheck, {2100, 330, 1140, 240}},
        {c.overwriteCheck, {2100, 555, 1140, 240}},
        {c.qualityList, {6390, 495, 990, 315}},
        {c.formatList, {7680, 0, 1020, 300}},
        {c.cancelButton, {5940, -795, 1215, 495}},
        {c.convertButton, {7440, 360, 1260, 375}},
        {c.spareField, {330, 315, 1050, 330}},
        {c.statusLine, {0, 0, 7680, 300}},
        {c.trashFrame, {3240, 300, 1830, 495}},
        {c.deleteForGoodOption, {870, 225, 630, 240}},
        {c.trashOption, {105, 225, 630, 240}},
    };
    for (const Placement &p : placements)
        QCOMPARE(twipsGeometry(p.control), p.twips);
    // Only the position is checked, as the list's size follows the window. At 15 twips to the
    // pixel, 840 twips are 56 pixels.
    QCOMPARE(c.fileList->pos(), QPoint(0, qRound(840 / twipsPerPixel(&form))));

    // Front to back: the progress bar lies over the status line, the cancel button above the client area.
    const QObjectList stack = form.children();
    // Qt keeps sibling widgets in stacking order from back to front, so a higher index in
    // children() means nearer to the user.
    QVERIFY(stack.indexOf(c.progressBar) > stack.indexOf(c.statusLine));
    QVERIFY(stack.indexOf(c.qualitySlider) > stack.indexOf(c.progressBar));
    QVERIFY(stack.indexOf(c.aboutLabel) < stack.indexOf(c.trashFrame));
    QCOMPARE(backColor(c.progressBar), 0xFFC0C0u);
    // Top -795 plus height 495 ends at -300 twips, so no part of the button reaches the client
    // area. It is not hidden, and so stays in the tab order below.
    QVERIFY(c.cancelButton->geometry().bottom() < 0);

    QVERIFY(!c.trashFrame->isEnabled());
    QVERIFY(!c.trashOption->isEnabled() && !c.deleteForGoodOption->isEnabled());
    // The preset choice between the two options is held even while both are disabled.
    QVERIFY(c.trashOption->isChecked() && !c.deleteForGoodOption->isChecked());
    QVERIFY(!c.deleteAfterCheck->isChecked() && !c.overwriteCheck->isChecked());
    QVERIFY(c.convertButton->isDefault());
    QVERIFY(c.spareField->isHidden());
    QCOMPARE(c.statusTimer->interval(), 100);
    QVERIFY(!c.formatList->isEditable());
    // The design's nineteen keep their places; the modern targets follow them.
    QCOMPARE(c.formatList->count(), 22);
    // Spot checks at the seams: index 18 is the last of the design's nineteen, 19 the first of the
    // three added after them and 21 the last.
    QCOMPARE(c.formatList->itemText(4), QStringLiteral("jp2"));
    QCOMPARE(c.formatList->itemText(18), QStringLiteral("raw"));
    QCOMPARE(c.formatList->itemText(19), QStringLiteral("webp"));
    QCOMPARE(c.formatList->itemText(21), QStringLiteral("jxl"));
    QVERIFY(c.qualityList->isEditable());
    QCOMPARE(c.qualityList->count(), 100);
    QCOMPARE(c.qualityList->itemText(0), QStringLiteral(" 1"));
    QCOMPARE(c.qualitySlider->minimum(), 0);
    QCOMPARE(c.qualitySlider->maximum(), 99);
    QCOMPARE(c.qualitySlider->pageStep(), 1);
    QCOMPARE(c.aboutLabel->text(), test::aboutInvitation);
    QCOMPARE(c.qualityLabel->text(), test::qualityCaption);

    // Tab order, as the user walks it: the hidden spare field and the disabled options are passed over.
    const QList<QWidget *> controls = form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly) +
                                      QList<QWidget *>{c.trashOption, c.deleteForGoodOption};
    // Direct children and the two options only: the focus chain also holds inner widgets, such as
    // the edit field of an editable combo box, which are no stops of their own here.
    QList<QWidget *> walked;
    QWidget *w = c.formatList;
    // The focus chain is a ring, so the walk ends when it meets the format list again; the limit
    // of 50 stops it if controls keep repeating without that.
    do {
        if (controls.contains(w) && w->isVisibleTo(&form) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            walked << w;
        w = w->nextInFocusChain();
    } while (w != c.formatList && walked.size() < 50);
    const QList<QWidget *> expected{c.formatList,     c.qualityList, c.qualitySlider, c.deleteAfterCheck,
                                    c.overwriteCheck, c.statusLine,  c.convertButton, c.cancelButton};
    QCOMPARE(walked, expected);
}

// The arguments lead to the different window layouts; none.jpg is never written, so that row has
// nothing to convert.
void StartWindowTest::controlsInsideClientArea_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("atMinimum"); // the window then dragged as low as it goes

    QTest::newRow("single file") << m_pics + "pic 1.jpg" << false;
    QTest::newRow("list") << m_list << false;
    QTest::newRow("list at its minimum height") << m_list << true;
    QTest::newRow("nothing to convert") << m_pics + "none.jpg" << false;
}

void StartWindowTest::controlsInsideClientArea()
{
    QFETCH(QString, argument);
    QFETCH(bool, atMinimum);

    // Run at 96 dpi, and by CTest again with QT_SCALE_FACTOR set.
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    // The window is really shown here, because layout and device pixel ratio are to be those of a
    // window on screen.
    StartedWindow window({argument}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Confirms that the requested scale took effect; otherwise a scaled run would only repeat the
    // unscaled one.
    if (!scale.isEmpty())
        QCOMPARE(form.devicePixelRatio(), scale.toDouble());
    // With the timer stopped the note would stay unwritten, and a label without text could drop
    // out of the check below as an empty area.
    form.watchStatus(); // the note beside the quality controls
    if (atMinimum) {
        // A height of 1 is below what the window allows, so Qt stops at the minimum height.
        // Waiting 0 ms then lets pending resize events be handled before anything is measured.
        form.resize(form.width(), 1);
        QTest::qWait(0);
    }

    const Controls &c = form.controls();
    for (const DesignPlacement &placement : designPlacements) {
        const QWidget *control = placement.control(c);
        // Mapped to the form, since a control inside the trash frame has a position relative to
        // that frame.
        const QRect area(control->mapTo(&form, QPoint(0, 0)), control->size());
        // The cancel button lies above the client area by design, and hidden or empty controls
        // take up no room that could be cut.
        if (control == c.cancelButton || !control->isVisibleTo(&form) || area.isEmpty())
            continue;
        // A window dragged down to its minimum may cut what stretches with it: the file list.
        if (atMinimum && control == c.fileList)
            continue;
        // The message carries the control's design name, its rectangle, the window's size and the
        // scale, so a failure can be placed without running it again.
        QVERIFY2(form.rect().contains(area),
                 qPrintable(QString("%1 at %2,%3 %4x%5 px, client area %6x%7 px, scale %8")
                                .arg(placement.designName)
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())
                                .arg(form.width())
                                .arg(form.height())
                                .arg(scale.isEmpty() ? QByteArray("1") : scale)));
    }
}

QTEST_MAIN(StartWindowTest)
#include "tst_startwindow.moc"
