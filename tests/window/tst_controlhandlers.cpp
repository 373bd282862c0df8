/*
 * Drives a started Form1 as a user would, with simulated clicks, keys and drags, and checks what
 * the handlers leave in the other controls. Much of it concerns the quality pair, an editable list
 * and a slider that write to each other: entry i and slider position i both stand for quality i +
 * 1, so positions run from 0 to 99. The window tests start a StartedWindow, usually on a path
 * where no file lies, so that no conversion begins. Tests that depend on focus wait until it has
 * arrived, since focus comes through the event loop.
 */
#include "designtexts.h"
#include "startedwindow.h"
#include "startup/startup.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
#include "window/controls.h"
#include "window/form1.h"
#include "window/qualitypair.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace batchconv;
using batchconv::test::StartedWindow;

namespace {

/** Moves the slider without telling the quality list, so a test sees who writes it next. */
void setSliderQuietly(QScrollBar *slider, int position)
{
    // Signals stay blocked until this function returns. Without that, the slider's change would
    // select the matching entry, and list and slider would agree before the event under test.
    const QSignalBlocker blocker(slider);
    slider->setValue(position);
}

QPoint sliderHandleCentre(const QScrollBar *bar)
{
    // Fills by hand the option a scroll bar would pass to its style, as QScrollBar's own
    // initStyleOption() is protected. The style works out the handle from range, page step and
    // position, so with one of these left at its default the point could miss the handle.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()
        ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar)
        .center();
}

enum class QualityListEvent { Change, Click, GotFocus, KeyDown, Scroll };

} // namespace

Q_DECLARE_METATYPE(QualityListEvent)

class ControlHandlersTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sliderPositionForQualityList_data();
    void sliderPositionForQualityList();
    void qualityPairMirrors_data();
    void qualityPairMirrors();
    void everyQualityListEventMovesSlider_data();
    void everyQualityListEventMovesSlider();
    void typedQualityShowsOnSlider_data();
    void typedQualityShowsOnSlider();
    void draggingMovesListOnlyOnRelease();
    void sliderArrowKeys_data();
    void sliderArrowKeys();
    void deleteCheckEnablesRecycleChoice();
    void labelTogglesCredit();
    void creditLineShowsWhole();
    void captionsShowWhole_data();
    void captionsShowWhole();
    void pressFeedback_data();
    void pressFeedback();
    void cancelEndsProgram_data();
    void cancelEndsProgram();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // A path in m_dir that is never written, so a window started with it has no job.
    QString m_missing;
};

void ControlHandlersTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_missing = m_dir->filePath("none.jpg");
}

void ControlHandlersTest::sliderPositionForQualityList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("position");

    // A text that is a whole number from 1 to 100 decides, giving number - 1. Otherwise the
    // selected entry decides, and with none the slider keeps its place. So "75" over entry 49
    // gives 74, "best" over entry 49 gives 49, and "Combo2" with nothing selected leaves 10.
    QTest::newRow("selected entry") << " 50" << 49 << 10 << 49;
    QTest::newRow("first entry") << " 1" << 0 << 99 << 0;
    QTest::newRow("last entry") << " 100" << 99 << 0 << 99;
    QTest::newRow("typed over an entry") << "75" << 49 << 49 << 74;
    QTest::newRow("typed, nothing selected") << "75" << -1 << 3 << 74;
    QTest::newRow("typed 1") << "1" << -1 << 50 << 0;
    QTest::newRow("typed 100") << "100" << -1 << 50 << 99;
    // The slider starts at 10 and the entry is 49, so the result tells which of the two was used
    // as the fallback.
    QTest::newRow("typed 0") << "0" << 49 << 10 << 49;
    QTest::newRow("typed 101") << "101" << 49 << 10 << 49;
    QTest::newRow("typed text") << "best" << 49 << 10 << 49;
    QTest::newRow("typed fraction") << "7.5" << 49 << 10 << 49;
    QTest::newRow("typed sign") << "-5" << 49 << 10 << 49;
    QTest::newRow("design text, nothing selected") << "Combo2" << -1 << 10 << 10;
    QTest::newRow("empty, nothing selected") << "" << -1 << 10 << 10;
    QTest::newRow("index out of the list") << "" << 100 << 10 << 10;
}

void ControlHandlersTest::sliderPositionForQualityList()
{
    QFETCH(QString, text);
    QFETCH(int, selected);
    QFETCH(int, slider);
    QFETCH(int, position);

    // Qualified because the test slot has the same name and would hide the function.
    QCOMPARE(batchconv::sliderPositionForQualityList(text, selected, slider), position);
}

void ControlHandlersTest::qualityPairMirrors_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("index");

    QTest::newRow("slider to the start") << 49 << "slider Home" << 0;
    QTest::newRow("slider to the end") << 49 << "slider End" << 99;
    QTest::newRow("slider arrow") << 49 << "slider right arrow" << 50;
    QTest::newRow("slider set by the program") << 49 << "slider 20" << 20;
    QTest::newRow("first entry") << 49 << "entry 0" << 0;
    QTest::newRow("last entry") << 49 << "entry 99" << 99;
    QTest::newRow("arrow key in the list") << 49 << "list Down" << 50;
    QTest::newRow("arrow key from nothing selected") << -1 << "list Down" << 0;
}

void ControlHandlersTest::qualityPairMirrors()
{
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, index);

    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    // Selecting an entry moves the slider at once, so the next check also covers the way from list
    // to slider before the action is tried.
    c.qualityList->setCurrentIndex(start);
    // With nothing selected the slider keeps the preset quality, 85.
    QCOMPARE(c.qualitySlider->value(), start >= 0 ? start : 84);

    // The click for "slider right arrow" lands 3 pixels from the right edge, on the scroll bar's
    // end arrow, and moves it one step, 49 to 50. A row whose action is not listed here would do
    // nothing.
    if (action == "slider Home")
        QTest::keyClick(c.qualitySlider, Qt::Key_Home);
    else if (action == "slider End")
        QTest::keyClick(c.qualitySlider, Qt::Key_End);
    else if (action == "slider right arrow")
        QTest::mouseClick(c.qualitySlider, Qt::LeftButton, {},
                          QPoint(c.qualitySlider->width() - 3, c.qualitySlider->height() / 2));
    else if (action == "slider 20")
        c.qualitySlider->setValue(20);
    else if (action == "entry 0")
        c.qualityList->setCurrentIndex(0);
    else if (action == "entry 99")
        c.qualityList->setCurrentIndex(99);
    else if (action == "list Down")
        QTest::keyClick(c.qualityList, Qt::Key_Down);

    // Both sides are compared whichever one the action touched. The text is the index plus one
    // after a space: index 20 reads " 21".
    QCOMPARE(c.qualityList->currentIndex(), index);
    QCOMPARE(c.qualitySlider->value(), index);
    QCOMPARE(c.qualityList->currentText(), QString(" %1").arg(index + 1));
}

void ControlHandlersTest::everyQualityListEventMovesSlider_data()
{
    QTest::addColumn<QualityListEvent>("event");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("slider");

    // With an entry selected the slider goes to it; with none, the slider stays where it is.
    for (const auto &[name, event] : std::initializer_list<std::pair<const char *, QualityListEvent>>{
             {"Change", QualityListEvent::Change},
             {"Click", QualityListEvent::Click},
             {"GotFocus", QualityListEvent::GotFocus},
             {"KeyDown", QualityListEvent::KeyDown},
             {"Scroll", QualityListEvent::Scroll}}) {
        QTest::addRow("%s, entry selected", name) << event << 49 << 49;
        QTest::addRow("%s, nothing selected", name) << event << -1 << 10;
    }
}

void ControlHandlersTest::everyQualityListEventMovesSlider()
{
    QFETCH(QualityListEvent, event);
    QFETCH(int, start);
    QFETCH(int, slider);

    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    // Focus goes elsewhere first; if the list already had it, the GotFocus case would bring no
    // event.
    c.convertButton->setFocus();
    // The order matters: selecting entry 49 moves the slider to 49, and only then is it set to 10
    // unseen, so the event below has something to put right.
    c.qualityList->setCurrentIndex(start);
    setSliderQuietly(c.qualitySlider, 10);

    switch (event) {
    case QualityListEvent::Change:
        // Typing straight into the text field: no key reaches the list itself.
        c.qualityList->lineEdit()->end(false);
        // The text becomes " 50x", which is no number, so the selected entry decides and the
        // slider goes to 49. With nothing selected the text is no number either, and the slider
        // stays at 10.
        QTest::keyClicks(c.qualityList->lineEdit(), "x");
        break;
    case QualityListEvent::Click:
        emit c.qualityList->activated(c.qualityList->currentIndex());
        break;
    case QualityListEvent::GotFocus:
        c.qualityList->setFocus();
        QTRY_VERIFY(c.qualityList->hasFocus());
        break;
    case QualityListEvent::KeyDown:
        // A key that moves no selection: what the slider shows comes from KeyDown alone.
        QTest::keyClick(c.qualityList, Qt::Key_Left);
        break;
    case QualityListEvent::Scroll:
        // Scrolling needs the popup on screen and more entries than it shows, hence the check that
        // maximum() is above 0; otherwise the step would do nothing and the case would prove
        // nothing.
        c.qualityList->showPopup();
        QTRY_VERIFY(c.qualityList->view()->isVisible());
        QVERIFY(c.qualityList->view()->verticalScrollBar()->maximum() > 0);
        c.qualityList->view()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        c.qualityList->hidePopup();
        break;
    }
    QCOMPARE(c.qualitySlider->value(), slider);
    QCOMPARE(c.qualityList->currentIndex(), start);
}

void ControlHandlersTest::typedQualityShowsOnSlider_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("slider");

    // The keys arrive one by one and the slider follows each text in between: "150" passes "1" and
    // "15", positions 0 and 14, before 150 is out of range and entry 49 counts again.
    QTest::newRow("a quality") << 49 << "75" << 74;
    QTest::newRow("lowest") << 49 << "1" << 0;
    QTest::newRow("highest") << 49 << "100" << 99;
    QTest::newRow("too high: the selected entry") << 49 << "150" << 49;
    QTest::newRow("zero: the selected entry") << 49 << "0" << 49;
    QTest::newRow("words: the selected entry") << 49 << "best" << 49;
    QTest::newRow("a quality, nothing selected") << -1 << "30" << 29;
    QTest::newRow("words, nothing selected") << -1 << "best" << 84;
}

void ControlHandlersTest::typedQualityShowsOnSlider()
{
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(int, slider);

    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    c.qualityList->setCurrentIndex(start);
    c.qualityList->lineEdit()->selectAll();
    QTest::keyClicks(c.qualityList, typed);

    QCOMPARE(c.qualitySlider->value(), slider);
    // What was typed stays as typed: the slider does not write an entry back over it.
    QCOMPARE(c.qualityList->currentText(), typed);
}

void ControlHandlersTest::draggingMovesListOnlyOnRelease()
{
    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    QScrollBar *slider = c.qualitySlider;
    // Entry 49 puts the handle near the middle, with room to drag right. The grip has to be worked
    // out after this, since the handle moves with the value.
    c.qualityList->setCurrentIndex(49);
    QSignalSpy moved(slider, &QScrollBar::sliderMoved);

    const QPoint grip = sliderHandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(slider, grip + QPoint(30, 0));
    QTest::mouseMove(slider, grip + QPoint(40, 0));
    // Shows that the press really caught the handle; a press beside it would page the bar instead
    // of dragging.
    QVERIFY(!moved.isEmpty());
    // While the button is down only the slider's position runs ahead, and the list keeps entry 49.
    QVERIFY(slider->sliderPosition() > 49);
    QCOMPARE(c.qualityList->currentIndex(), 49);

    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(40, 0));
    // How far 40 pixels reach depends on the style, so the test asks only for more than 49 and for
    // agreement with the list.
    QVERIFY(slider->value() > 49);
    QCOMPARE(c.qualityList->currentIndex(), slider->value());
}

void ControlHandlersTest::sliderArrowKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("quality"); // after five presses from 85

    QTest::newRow("Left lowers") << Qt::Key_Left << " 80";
    QTest::newRow("Right raises") << Qt::Key_Right << " 90";
}

void ControlHandlersTest::sliderArrowKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, quality);

    StartedWindow window({m_missing}, StartedWindow::Active);
    const Controls &c = window.form->controls();
    QCOMPARE(c.qualityList->currentText(), QStringLiteral(" 85"));
    c.qualitySlider->setFocus();
    QTRY_VERIFY(c.qualitySlider->hasFocus());

    for (int press = 0; press < 5; ++press)
        QTest::keyClick(c.qualitySlider, key);
    QCOMPARE(c.qualityList->currentText(), quality);
    QCOMPARE(c.qualitySlider->value(), c.qualityList->currentIndex());
}

void ControlHandlersTest::deleteCheckEnablesRecycleChoice()
{
    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    // True only when the frame and both options are in the asked state, so choiceEnabled(false)
    // needs all three disabled and is more than the opposite of choiceEnabled(true).
    const auto choiceEnabled = [&c](bool enabled) {
        return c.trashFrame->isEnabled() == enabled && c.trashOption->isEnabled() == enabled &&
               c.deleteForGoodOption->isEnabled() == enabled;
    };
    QVERIFY(choiceEnabled(false));

    QTest::mouseClick(c.deleteAfterCheck, Qt::LeftButton);
    QVERIFY(choiceEnabled(true));
    QTest::mouseClick(c.deleteForGoodOption, Qt::LeftButton);
    QVERIFY(c.deleteForGoodOption->isChecked());

    // Unticking greys the choice but must not change it, so the option picked before is still
    // there when the box is ticked again by key.
    QTest::mouseClick(c.deleteAfterCheck, Qt::LeftButton);
    QVERIFY(choiceEnabled(false));
    QVERIFY(c.deleteForGoodOption->isChecked() && !c.trashOption->isChecked());

    QTest::keyClick(c.deleteAfterCheck, Qt::Key_Space);
    QVERIFY(c.deleteAfterCheck->isChecked());
    QVERIFY(choiceEnabled(true));
    QVERIFY(c.deleteForGoodOption->isChecked() && !c.trashOption->isChecked());
}

void ControlHandlersTest::labelTogglesCredit()
{
    StartedWindow window({m_missing}, StartedWindow::Active);
    AutoSizeLabel *label = window.form->controls().aboutLabel;
    const auto colour = [label] { return label->palette().color(QPalette::WindowText); };

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), test::creditLine);
    QCOMPARE(colour(), QColor(0, 0, 255));
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(test::creditLine));

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), test::aboutInvitation);
    QCOMPARE(colour(), QColor(0, 0, 0));
    QVERIFY(label->width() < label->fontMetrics().horizontalAdvance(test::creditLine));

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), test::creditLine);
}

void ControlHandlersTest::creditLineShowsWhole()
{
    StartedWindow window({m_missing}, StartedWindow::Shown);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Counts the pixels of area, within the label, that the credit line's colour has painted. The
    // label's bounds keep blue from elsewhere in the window out of the count.
    const auto creditPixels = [&](QRect area) {
        const QImage shot = form.grab().toImage();
        const double scale = shot.devicePixelRatio();
        // The credit line is pure blue; anti-aliased edges still lean clearly towards it.
        area = area.intersected(c.aboutLabel->geometry());
        int count = 0;
        // Widget rectangles are in logical pixels and the picture in device pixels. Rounding
        // outwards takes in partly covered ones: at scale 1.5 a bottom row of 10 gives 11 x 1.5 =
        // 16.5, so y runs up to 16.
        for (int y = qFloor(area.top() * scale); y < qCeil((area.bottom() + 1) * scale); ++y)
            for (int x = qFloor(area.left() * scale); x < qCeil((area.right() + 1) * scale); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                count += pixel.blue() > 150 && pixel.red() < 100 && pixel.green() < 100;
            }
        return count;
    };
    const QList<QWidget *> beside{c.deleteAfterCheck, c.overwriteCheck, c.trashFrame};
    // Siblings are painted in the order of children(), and raise() moves a widget to the end, so a
    // higher index lies further in front.
    const auto stack = [&] { return form.children().indexOf(c.aboutLabel); };
    const qsizetype designPlace = stack();

    QTest::mouseClick(c.aboutLabel, Qt::LeftButton);
    QCOMPARE(c.aboutLabel->text(), test::creditLine);
    // Its end lies where the controls beside it stand: it shows there, in front of them.
    const QRect tail(c.overwriteCheck->x(), 0, form.width(), form.height());
    QVERIFY(creditPixels(tail) > 0);
    for (QWidget *control : beside)
        QVERIFY2(stack() > form.children().indexOf(control), control->metaObject()->className());

    // Clicked again, the invitation goes back behind the controls, as the window was designed.
    QTest::mouseClick(c.aboutLabel, Qt::LeftButton);
    QCOMPARE(c.aboutLabel->text(), test::aboutInvitation);
    QCOMPARE(creditPixels(tail), 0);
    QCOMPARE(stack(), designPlace);
    QVERIFY(!c.aboutLabel->autoFillBackground());
}

void ControlHandlersTest::captionsShowWhole_data()
{
    QTest::addColumn<bool>("list"); // a list shows the note beside the quality controls; no file shows none
    QTest::newRow("no file") << false;
    QTest::newRow("list") << true;
}

void ControlHandlersTest::captionsShowWhole()
{
    QFETCH(bool, list);
    QString argument = m_missing;
    if (list) {
        argument = m_dir->filePath("cmd1.tmp");
        test::writeFile(m_dir->filePath("a.png"), "picture");
        test::writeFile(argument, QFile::encodeName(m_dir->filePath("a.png") + '\n'));
    }
    StartedWindow window({argument}, StartedWindow::Active);
    const Controls &c = window.form->controls();
    QCOMPARE(c.qualityNoteLabel->text().isEmpty(), !list);
    for (AutoSizeLabel *label : {c.qualityLabel, c.aboutLabel, c.qualityNoteLabel}) {
        if (label->text().isEmpty())
            continue;
        // The ink of the caption, drawn from the contents' left edge, lies inside the label.
        const QRect ink = label->fontMetrics().boundingRect(label->text());
        // ink.left() can be negative where the first letter reaches left of its origin; the margin
        // of the contents has to make up for that.
        QVERIFY2(label->contentsRect().left() + ink.left() >= 0, qPrintable(label->text()));
        QVERIFY2(label->contentsRect().left() + ink.right() < label->width(), qPrintable(label->text()));
        // Nor does it run into the controls beside it.
        const QRect inkRows(label->x() + label->contentsRect().left() + ink.left(), label->y(), ink.width(),
                            label->height());
        // Only the columns the ink covers are compared, over the full height of the label, so an
        // empty part of the label may lie under a neighbour.
        for (const QWidget *control : std::initializer_list<const QWidget *>{
                 c.deleteAfterCheck, c.overwriteCheck, c.qualityList, c.qualitySlider, c.convertButton})
            QVERIFY2(!inkRows.intersects(control->geometry()),
                     qPrintable(label->text() + " runs into " + control->metaObject()->className()));
    }
}

void ControlHandlersTest::pressFeedback_data()
{
    QTest::addColumn<bool>("lockedDown"); // started without arguments: the button reads "[E&xit]"
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("released");
    QTest::addColumn<bool>("clicked");

    const QString &pressed = test::pressedCaption;
    const QString &atRest = test::convertCaption;
    for (bool lockedDown : {false, true}) {
        const QByteArray state = (lockedDown ? test::exitCaption : atRest).toUtf8();
        // A mouse release puts up the convert caption even in the locked-down window, whose button
        // read otherwise before the press.
        QTest::addRow("%s, left button", state.constData())
            << lockedDown << "left" << pressed << atRest << true;
        QTest::addRow("%s, right button", state.constData())
            << lockedDown << "right" << pressed << atRest << false;
        // Keys differ from the mouse: the pressed caption stays after the key is let go, and even
        // a letter that clicks nothing brings it up.
        QTest::addRow("%s, Space", state.constData()) << lockedDown << "Space" << pressed << pressed << true;
        QTest::addRow("%s, letter", state.constData()) << lockedDown << "A" << pressed << pressed << false;
    }
    QTest::newRow("left button let go elsewhere")
        << false << "left, let go outside" << pressed << atRest << false;
}

void ControlHandlersTest::pressFeedback()
{
    QFETCH(bool, lockedDown);
    QFETCH(QString, input);
    QFETCH(QString, pressed);
    QFETCH(QString, released);
    QFETCH(bool, clicked);

    // Neither window has a job, so a click only closes it.
    StartedWindow window(lockedDown ? QStringList{} : QStringList{m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    QPushButton *button = c.convertButton;
    // The lock-down comes from the watcher's tick after the start, so the exit caption may take a
    // moment.
    QTRY_COMPARE(button->text(), lockedDown ? test::exitCaption : test::convertCaption);
    QSignalSpy clicks(button, &QPushButton::clicked);
    const QPoint inside = button->rect().center();

    // "left, let go outside" begins with "left" and ends with "outside", so it presses the left
    // button inside and releases it at -40, -40, where Qt emits no clicked().
    if (input.startsWith("left") || input == "right") {
        const Qt::MouseButton mouseButton = input == "right" ? Qt::RightButton : Qt::LeftButton;
        QTest::mousePress(button, mouseButton, {}, inside);
        QCOMPARE(button->text(), pressed);
        QTest::mouseRelease(button, mouseButton, {}, input.endsWith("outside") ? QPoint(-40, -40) : inside);
    } else {
        const Qt::Key key = input == "Space" ? Qt::Key_Space : Qt::Key_A;
        QTest::keyPress(button, key);
        QCOMPARE(button->text(), pressed);
        QTest::keyRelease(button, key);
    }
    QCOMPARE(button->text(), released);
    QCOMPARE(clicks.size(), clicked ? 1 : 0);
}

void ControlHandlersTest::cancelEndsProgram_data()
{
    QTest::addColumn<QString>("how");

    // A row is a key name and a control's name with a space between, taken apart by section():
    // "Esc qualitySlider" gives "Esc" and "qualitySlider".
    QTest::newRow("Esc on the slider") << "Esc qualitySlider";
    QTest::newRow("Esc in the quality list") << "Esc qualityList";
    QTest::newRow("Esc on the convert button") << "Esc convertButton";
    QTest::newRow("Space on the cancel button") << "Space cancelButton";
    QTest::newRow("Enter on the cancel button") << "Enter cancelButton";
}

void ControlHandlersTest::cancelEndsProgram()
{
    QFETCH(QString, how);

    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const Controls &c = form.controls();
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    const QString target = how.section(' ', 1);
    const QHash<QString, QWidget *> controls{{"qualitySlider", c.qualitySlider},
                                             {"qualityList", c.qualityList},
                                             {"convertButton", c.convertButton},
                                             {"cancelButton", c.cancelButton}};
    QWidget *focus = controls.value(target);
    // A name missing from the table gives a null pointer; this stops the row with the name in the
    // message before setFocus() uses it.
    QVERIFY2(focus, qPrintable(target));
    focus->setFocus();
    // Esc must end the program from whichever of these controls has the focus, while Space and
    // Enter act on the focused cancel button, so the key is sent only once the focus has arrived.
    QTRY_VERIFY(focus->hasFocus());
    const QString key = how.section(' ', 0, 0);
    QTest::keyClick(focus, key == "Esc" ? Qt::Key_Escape : key == "Space" ? Qt::Key_Space : Qt::Key_Return);
    // The test platform notes the exit code instead of ending the process, so the test can compare
    // it: 0 is a normal end.
    QCOMPARE(window.platform.endedWith, 0);
}

QTEST_MAIN(ControlHandlersTest)
#include "tst_controlhandlers.moc"
