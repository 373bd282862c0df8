/*
 * Checks how the started window answers a resize: a drag leaves its outer width at 8835 twips,
 * while its outer height follows the drag down to a minimum. The tests start a window from the
 * one-entry list written by initTestCase, with its timer stopped, and wait until it is exposed
 * before they touch its size. The file list's rectangle is then compared with one computed from
 * the form's client size at that moment, so it must follow in the maximised state too.
 */
#include "startedwindow.h"
#include "testsupport.h"
#include "window/controlprops.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace batchconv;
using batchconv::test::StartedWindow;
using batchconv::test::writeFile;

namespace {

/** Resizes the window as a user dragging its frame would, to an outer size in twips. */
void dragFrameTo(Form1 &form, double outerWidth, double outerHeight)
{
    // resize() takes the client size in pixels, so the frame's share comes off while the numbers
    // are still outer twips, and only then are they divided.
    const double perPixel = twipsPerPixel(&form);
    form.resize(qRound((outerWidth - Form1::frameWidthTwips) / perPixel),
                qRound((outerHeight - Form1::frameHeightTwips) / perPixel));
}

/** Where the file list must stand: the whole client area below the options, which end at 840 twips. */
QRect clientAreaBelowOptions(const Form1 &form)
{
    // At 15 twips to a pixel the list starts at 840 / 15 = 56 pixels. A form lower than that gives
    // a height of 0, not a negative one.
    const int top = qRound(840 / twipsPerPixel(&form));
    return QRect(0, top, form.width(), qMax(0, form.height() - top));
}

} // namespace

class ResizeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dragFrame_data();
    void dragFrame();
    void maximiseAndRestore();
    void minimiseAndRestore();

private:
    QTemporaryDir m_dir;
    QString m_list;
};

void ResizeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString picture = m_dir.filePath("holiday.jpg");
    m_list = m_dir.filePath("cmd1.tmp");
    writeFile(picture, "picture");
    writeFile(m_list, (picture + "\r\n").toUtf8());
}

void ResizeTest::dragFrame_data()
{
    QTest::addColumn<double>("width"); // the outer size dragged to, in twips; 0: not dragged
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("keptHeight"); // the outer height the window keeps; 0: its minimum

    QTest::newRow("as started") << 0.0 << 0.0 << 3135.0;
    QTest::newRow("wider") << 12000.0 << 3135.0 << 3135.0;
    QTest::newRow("narrower") << 4500.0 << 3135.0 << 3135.0;
    QTest::newRow("taller") << 8835.0 << 9000.0 << 9000.0;
    QTest::newRow("shorter") << 8835.0 << 2400.0 << 2400.0;
    // 600 twips cannot be kept, and the minimum is known only to the form; the 0 makes dragFrame()
    // ask it.
    QTest::newRow("below the minimum") << 8835.0 << 600.0 << 0.0;
    QTest::newRow("narrower and below the minimum") << 3000.0 << 450.0 << 0.0;
    QTest::newRow("wider and taller") << 15000.0 << 6000.0 << 6000.0;
}

void ResizeTest::dragFrame()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, keptHeight);

    StartedWindow window({m_list}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (width > 0) {
        dragFrameTo(form, width, height);
        QTest::qWait(0); // let the window system's answer come back
    }

    // The width has no expected column because the answer is the same for a drag to 12000 as for
    // one to 3000.
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.outerHeightTwips(), keptHeight > 0 ? keptHeight : form.minimumOuterHeightTwips());
    QCOMPARE(form.controls().fileList->geometry(), clientAreaBelowOptions(form));
}

void ResizeTest::maximiseAndRestore()
{
    StartedWindow window({m_list}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A height other than the 3135 of the start, so that a restore to the starting size would not
    // pass.
    dragFrameTo(form, 8835, 4005);
    const QSize normal = form.size();

    form.showMaximized();
    // The window system maximises in its own time; both sides must have grown before the geometry
    // is worth comparing.
    QTRY_VERIFY(form.width() > normal.width() && form.height() > normal.height());
    QCOMPARE(form.windowState(), Qt::WindowMaximized);
    QCOMPARE(form.controls().fileList->geometry(), clientAreaBelowOptions(form));

    form.showNormal();
    QTRY_COMPARE(form.size(), normal);
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.outerHeightTwips(), 4005.0);
    QCOMPARE(form.controls().fileList->geometry(), clientAreaBelowOptions(form));
}

void ResizeTest::minimiseAndRestore()
{
    StartedWindow window({m_list}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    form.showNormal();
    QTRY_VERIFY(!form.isMinimized());
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.outerHeightTwips(), 3135.0);
    QCOMPARE(form.controls().fileList->geometry(), clientAreaBelowOptions(form));
}

QTEST_MAIN(ResizeTest)
#include "tst_resize.moc"
