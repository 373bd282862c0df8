#include "startedwindow.h"
#include "startup/startup.h"
#include "testsupport.h"
#include "window/controlprops.h"
#include "window/form1.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace batchconv;
using batchconv::test::StartedWindow;
using batchconv::test::writeFile;

namespace {

/** Resizes the window as a user dragging its frame would, to an outer size in twips. */
void dragFrameTo(Form1 &form, double outerWidth, double outerHeight)
{
    const double perPixel = twipsPerPixel(&form);
    form.resize(qRound((outerWidth - Form1::frameWidthTwips) / perPixel),
                qRound((outerHeight - Form1::frameHeightTwips) / perPixel));
}

/** The file list's right and bottom edges beyond the client area's, in twips. */
QPointF fileListOverhang(const Form1 &form)
{
    const double perPixel = twipsPerPixel(&form);
    const QRect list = form.Text3->geometry();
    return QPointF((list.x() + list.width() - form.width()) * perPixel,
                   (list.y() + list.height() - form.height()) * perPixel);
}

} // namespace

class ResizeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsAtItsHeight_data();
    void startsAtItsHeight();
    void dragFrame_data();
    void dragFrame();
    void maximiseAndRestore();
    void minimiseAndRestore();

private:
    QTemporaryDir m_dir;
    QString m_list;
    QString m_picture;
};

void ResizeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_picture = m_dir.filePath("holiday.jpg");
    m_list = m_dir.filePath("cmd1.tmp");
    writeFile(m_picture, "picture");
    writeFile(m_list, (m_picture + "\r\n").toUtf8());
}

void ResizeTest::startsAtItsHeight_data()
{
    QTest::addColumn<bool>("listMode");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("listHeight");

    QTest::newRow("list") << true << 3135.0 << 1905.0;
    // At the minimum height the list would be -45 high: it keeps its design height, below the client area.
    QTest::newRow("single file") << false << 1185.0 << 1905.0;
}

void ResizeTest::startsAtItsHeight()
{
    QFETCH(bool, listMode);
    QFETCH(double, height);
    QFETCH(double, listHeight);

    StartedWindow window({listMode ? m_list : m_picture}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.outerHeightTwips(), height);
    QCOMPARE(widthTwips(form.Text3), 8745.0);
    QCOMPARE(heightTwips(form.Text3), listHeight);
    QCOMPARE(form.Text3->pos(), QPoint(0, 56));
}

void ResizeTest::dragFrame_data()
{
    QTest::addColumn<double>("width"); // the outer size dragged to, in twips
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("keptHeight"); // the outer height the window keeps
    QTest::addColumn<double>("listHeight");

    QTest::newRow("wider") << 12000.0 << 3135.0 << 3135.0 << 1905.0;
    QTest::newRow("narrower") << 4500.0 << 3135.0 << 3135.0 << 1905.0;
    QTest::newRow("taller") << 8835.0 << 9000.0 << 9000.0 << 7770.0;
    QTest::newRow("shorter") << 8835.0 << 2400.0 << 2400.0 << 1170.0;
    QTest::newRow("down to the minimum") << 8835.0 << 1185.0 << 1185.0 << 1905.0;
    QTest::newRow("below the minimum") << 8835.0 << 600.0 << 1185.0 << 1905.0;
    QTest::newRow("narrower and below the minimum") << 3000.0 << 450.0 << 1185.0 << 1905.0;
    QTest::newRow("wider and taller") << 15000.0 << 6000.0 << 6000.0 << 4770.0;
}

void ResizeTest::dragFrame()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, keptHeight);
    QFETCH(double, listHeight);

    StartedWindow window({m_list}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    dragFrameTo(form, width, height);
    QTest::qWait(0); // let the window system's answer come back

    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.outerHeightTwips(), keptHeight);
    QCOMPARE(widthTwips(form.Text3), 8745.0);
    QCOMPARE(heightTwips(form.Text3), listHeight);
    QCOMPARE(fileListOverhang(form).x(), 30.0);
    if (keptHeight > 1185)
        QCOMPARE(fileListOverhang(form).y(), 15.0);
}

void ResizeTest::maximiseAndRestore()
{
    StartedWindow window({m_list}, StartedWindow::TimerStopped | StartedWindow::Shown);
    Form1 &form = *window.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    dragFrameTo(form, 8835, 4005);
    const QSize normal = form.size();

    form.showMaximized();
    QTRY_VERIFY(form.width() > normal.width() && form.height() > normal.height());
    QCOMPARE(form.windowState(), Qt::WindowMaximized);
    QCOMPARE(widthTwips(form.Text3), form.outerWidthTwips() - 90);
    QCOMPARE(heightTwips(form.Text3), form.outerHeightTwips() - 1230);
    QCOMPARE(fileListOverhang(form), QPointF(30, 15));

    form.showNormal();
    QTRY_COMPARE(form.size(), normal);
    QCOMPARE(form.outerWidthTwips(), 8835.0);
    QCOMPARE(form.outerHeightTwips(), 4005.0);
    QCOMPARE(fileListOverhang(form), QPointF(30, 15));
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
    QCOMPARE(heightTwips(form.Text3), 1905.0);
}

QTEST_MAIN(ResizeTest)
#include "tst_resize.moc"
