#include "startedwindow.h"
#include "startup/startup.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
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

const QString credit = QStringLiteral("batchconv by the batchconv developers <batchconv-dev@example.org>");
const QString invitation = QStringLiteral("About: click here");

/** Moves the slider without telling the quality list, so a test sees who writes it next. */
void setSliderQuietly(Form1 &form, int position)
{
    const QSignalBlocker blocker(form.HScroll1);
    form.HScroll1->setValue(position);
}

QPoint sliderHandleCentre(const QScrollBar *bar)
{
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
    void deleteCheckEnablesRecycleChoice();
    void labelTogglesCredit();
    void pressFeedback_data();
    void pressFeedback();
    void cancelEndsProgram_data();
    void cancelEndsProgram();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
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

    QTest::newRow("selected entry") << " 50" << 49 << 10 << 49;
    QTest::newRow("first entry") << " 1" << 0 << 99 << 0;
    QTest::newRow("last entry") << " 100" << 99 << 0 << 99;
    QTest::newRow("typed over an entry") << "75" << 49 << 49 << 74;
    QTest::newRow("typed, nothing selected") << "75" << -1 << 3 << 74;
    QTest::newRow("typed 1") << "1" << -1 << 50 << 0;
    QTest::newRow("typed 100") << "100" << -1 << 50 << 99;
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
    form.Combo2->setCurrentIndex(start);
    QCOMPARE(form.HScroll1->value(), qMax(start, 0));

    if (action == "slider Home")
        QTest::keyClick(form.HScroll1, Qt::Key_Home);
    else if (action == "slider End")
        QTest::keyClick(form.HScroll1, Qt::Key_End);
    else if (action == "slider right arrow")
        QTest::mouseClick(form.HScroll1, Qt::LeftButton, {},
                          QPoint(form.HScroll1->width() - 3, form.HScroll1->height() / 2));
    else if (action == "slider 20")
        form.HScroll1->setValue(20);
    else if (action == "entry 0")
        form.Combo2->setCurrentIndex(0);
    else if (action == "entry 99")
        form.Combo2->setCurrentIndex(99);
    else if (action == "list Down")
        QTest::keyClick(form.Combo2, Qt::Key_Down);

    QCOMPARE(form.Combo2->currentIndex(), index);
    QCOMPARE(form.HScroll1->value(), index);
    QCOMPARE(form.Combo2->currentText(), QString(" %1").arg(index + 1));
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
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    form.Command1->setFocus();
    form.Combo2->setCurrentIndex(start);
    setSliderQuietly(form, 10);

    switch (event) {
    case QualityListEvent::Change:
        // Typing straight into the text field: no key reaches the list itself.
        form.Combo2->lineEdit()->end(false);
        QTest::keyClicks(form.Combo2->lineEdit(), "x");
        break;
    case QualityListEvent::Click:
        emit form.Combo2->activated(form.Combo2->currentIndex());
        break;
    case QualityListEvent::GotFocus:
        form.Combo2->setFocus();
        QTRY_VERIFY(form.Combo2->hasFocus());
        break;
    case QualityListEvent::KeyDown:
        // A key that moves no selection: what the slider shows comes from KeyDown alone.
        QTest::keyClick(form.Combo2, Qt::Key_Left);
        break;
    case QualityListEvent::Scroll:
        form.Combo2->showPopup();
        QTRY_VERIFY(form.Combo2->view()->isVisible());
        QVERIFY(form.Combo2->view()->verticalScrollBar()->maximum() > 0);
        form.Combo2->view()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        form.Combo2->hidePopup();
        break;
    }
    QCOMPARE(form.HScroll1->value(), slider);
    QCOMPARE(form.Combo2->currentIndex(), start);
}

void ControlHandlersTest::typedQualityShowsOnSlider_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("slider");

    QTest::newRow("a quality") << 49 << "75" << 74;
    QTest::newRow("lowest") << 49 << "1" << 0;
    QTest::newRow("highest") << 49 << "100" << 99;
    QTest::newRow("too high: the selected entry") << 49 << "150" << 49;
    QTest::newRow("zero: the selected entry") << 49 << "0" << 49;
    QTest::newRow("words: the selected entry") << 49 << "best" << 49;
    QTest::newRow("a quality, nothing selected") << -1 << "30" << 29;
    QTest::newRow("words, nothing selected") << -1 << "best" << 0;
}

void ControlHandlersTest::typedQualityShowsOnSlider()
{
    QFETCH(int, start);
    QFETCH(QString, typed);
    QFETCH(int, slider);

    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    form.Combo2->setCurrentIndex(start);
    form.Combo2->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo2, typed);

    QCOMPARE(form.HScroll1->value(), slider);
    // What was typed stays as typed: the slider does not write an entry back over it.
    QCOMPARE(form.Combo2->currentText(), typed);
}

void ControlHandlersTest::draggingMovesListOnlyOnRelease()
{
    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    QScrollBar *slider = form.HScroll1;
    form.Combo2->setCurrentIndex(49);
    QSignalSpy moved(slider, &QScrollBar::sliderMoved);

    const QPoint grip = sliderHandleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(slider, grip + QPoint(30, 0));
    QTest::mouseMove(slider, grip + QPoint(40, 0));
    QVERIFY(!moved.isEmpty());
    QVERIFY(slider->sliderPosition() > 49);
    QCOMPARE(form.Combo2->currentIndex(), 49);

    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(40, 0));
    QVERIFY(slider->value() > 49);
    QCOMPARE(form.Combo2->currentIndex(), slider->value());
}

void ControlHandlersTest::deleteCheckEnablesRecycleChoice()
{
    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    const auto choiceEnabled = [&form](bool enabled) {
        return form.Frame1->isEnabled() == enabled && form.Option1[0]->isEnabled() == enabled &&
               form.Option1[1]->isEnabled() == enabled;
    };
    QVERIFY(choiceEnabled(false));

    QTest::mouseClick(form.DeleteCheck, Qt::LeftButton);
    QVERIFY(choiceEnabled(true));
    QTest::mouseClick(form.Option1[1], Qt::LeftButton);
    QVERIFY(form.Option1[1]->isChecked());

    QTest::mouseClick(form.DeleteCheck, Qt::LeftButton);
    QVERIFY(choiceEnabled(false));
    QVERIFY(form.Option1[1]->isChecked() && !form.Option1[0]->isChecked());

    QTest::keyClick(form.DeleteCheck, Qt::Key_Space);
    QVERIFY(form.DeleteCheck->isChecked());
    QVERIFY(choiceEnabled(true));
    QVERIFY(form.Option1[1]->isChecked() && !form.Option1[0]->isChecked());
}

void ControlHandlersTest::labelTogglesCredit()
{
    StartedWindow window({m_missing}, StartedWindow::Active);
    AutoSizeLabel *label = window.form->Label1;
    const auto colour = [label] { return label->palette().color(QPalette::WindowText); };

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), credit);
    QCOMPARE(colour(), QColor(0, 0, 255));
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(credit));

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), invitation);
    QCOMPARE(colour(), QColor(0, 0, 0));
    QVERIFY(label->width() < label->fontMetrics().horizontalAdvance(credit));

    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(label->text(), credit);
}

void ControlHandlersTest::pressFeedback_data()
{
    QTest::addColumn<bool>("lockedDown"); // started without arguments: the button reads "[E&xit]"
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("released");
    QTest::addColumn<bool>("clicked");

    for (bool lockedDown : {false, true}) {
        const char *state = lockedDown ? "[E&xit]" : "[Convert]";
        QTest::addRow("%s, left button", state) << lockedDown << "left"
                                                << "[>>]"
                                                << "[Convert]" << true;
        QTest::addRow("%s, right button", state) << lockedDown << "right"
                                                 << "[>>]"
                                                 << "[Convert]" << false;
        QTest::addRow("%s, Space", state) << lockedDown << "Space"
                                          << "[>>]"
                                          << "[>>]" << true;
        QTest::addRow("%s, letter", state) << lockedDown << "A"
                                           << "[>>]"
                                           << "[>>]" << false;
    }
    QTest::newRow("left button let go elsewhere") << false << "left, let go outside"
                                                  << "[>>]"
                                                  << "[Convert]" << false;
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
    QPushButton *button = form.Command1;
    QTRY_COMPARE(button->text(), lockedDown ? QStringLiteral("[E&xit]") : QStringLiteral("[Convert]"));
    QSignalSpy clicks(button, &QPushButton::clicked);
    const QPoint inside = button->rect().center();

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

    QTest::newRow("Esc on the slider") << "Esc HScroll1";
    QTest::newRow("Esc in the quality list") << "Esc Combo2";
    QTest::newRow("Esc on the action button") << "Esc Command1";
    QTest::newRow("Space on Command2") << "Space Command2";
    QTest::newRow("Enter on Command2") << "Enter Command2";
}

void ControlHandlersTest::cancelEndsProgram()
{
    QFETCH(QString, how);

    StartedWindow window({m_missing}, StartedWindow::Active);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowActive(form.windowHandle()));
    const QString target = how.section(' ', 1);
    const QHash<QString, QWidget *> controls{{"HScroll1", form.HScroll1},
                                             {"Combo2", form.Combo2},
                                             {"Command1", form.Command1},
                                             {"Command2", form.Command2}};
    QWidget *focus = controls.value(target);
    QVERIFY2(focus, qPrintable(target));
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    const QString key = how.section(' ', 0, 0);
    QTest::keyClick(focus, key == "Esc" ? Qt::Key_Escape : key == "Space" ? Qt::Key_Space : Qt::Key_Return);
    QCOMPARE(window.platform.endedWith, 0);
}

QTEST_MAIN(ControlHandlersTest)
#include "tst_controlhandlers.moc"
