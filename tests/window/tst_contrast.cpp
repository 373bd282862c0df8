// Every text of the window against what it is drawn on: the text's colour from the palette the window really
// uses, the background from the window as it renders, light and dark.
#include "design/contrast.h"
#include "design/progress.h"
#include "startedwindow.h"
#include "testsupport.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/controls.h"
#include "window/designtable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

using namespace batchconv;
using batchconv::test::StartedWindow;
using batchconv::test::writeFile;

namespace {

design::Rgb toRgb(QRgb pixel)
{
    return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

/** The colour covering most of rect in the picture: what the control is painted on. */
QRgb background(const QImage &image, const QRect &rect)
{
    // Counts the pixels of each colour and returns the most frequent one: a text covers fewer
    // pixels than the ground it stands on, so the ground wins. Row and column bounds are
    // inclusive, as QRect's bottom() and right() are, and rect must lie inside the image. An empty
    // rect leaves the counts empty and gives 0.
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000];
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount)
            most = it.key(), mostCount = it.value();
    return most;
}

/** The dark palette a desktop in dark mode gives: light texts on dark grey, greyed texts mid-grey. */
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53), base(42, 42, 42), light(255, 255, 255), grey(127, 127, 127);
    // The groups are set one by one because the test looks colours up by group. Disabled texts get
    // 127 grey on 53 grey, about 3:1 by the WCAG formula, so this palette leaves the window the
    // work of making them readable.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::Base, disabled ? window : base);
        dark.setColor(group, QPalette::AlternateBase, QColor(66, 66, 66));
        for (const QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(group, text, disabled ? grey : light);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, light);
        dark.setColor(group, QPalette::Light, QColor(90, 90, 90));
        dark.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Dark, QColor(30, 30, 30));
        dark.setColor(group, QPalette::Shadow, QColor(20, 20, 20));
    }
    return dark;
}

} // namespace

// One window is started per data row, under that row's palette. initTestCase() prepares the files
// once, before the data functions run, since those put m_list and m_pics into their rows.
class ContrastTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyTextCanBeRead_data();
    void everyTextCanBeRead();
    void readableColours_data();
    void readableColours();

private:
    QString m_pics;
    QString m_list;
};

void ContrastTest::initTestCase()
{
    // Static, because the files must outlive this function and serve the later rows; the folder
    // goes when the program ends.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_pics = QDir(dir.path()).canonicalPath() + "/pics/";
    writeFile(m_pics + "a.jpg", "picture");
    m_list = m_pics + "cmd1.tmp";
    writeFile(m_list, (m_pics + "a.jpg\r\n").toUtf8());
}

void ContrastTest::cleanup()
{
    // The palette belongs to the whole application, so a dark row would otherwise colour whatever
    // window is started next. This runs after a failed row as well.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void ContrastTest::everyTextCanBeRead_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("running"); // the moving status text and the progress bar, as a run shows them
    QTest::addColumn<bool>("credit");  // the about line's credit, in its own colour
    for (const bool dark : {false, true}) {
        const char *palette = dark ? "dark" : "light";
        QTest::addRow("%s, a list", palette) << dark << QStringList{m_list} << false << false;
        QTest::addRow("%s, a list run", palette) << dark << QStringList{m_list} << true << false;
        QTest::addRow("%s, one file, the credit shown", palette)
            << dark << QStringList{m_pics + "a.jpg"} << false << true;
        QTest::addRow("%s, nothing to convert", palette) << dark << QStringList{} << false << false;
    }
}

void ContrastTest::everyTextCanBeRead()
{
    QFETCH(bool, dark);
    QFETCH(QStringList, arguments);
    QFETCH(bool, running);
    QFETCH(bool, credit);
    // Set before the window is started, so that whatever colours the window works out at its start
    // come from this palette.
    if (dark)
        QApplication::setPalette(darkPalette());
    StartedWindow started(arguments, StartedWindow::Active);
    Form1 &form = *started.form;
    const Controls &c = form.controls();
    form.watchStatus(); // a start without an argument locks the window down here
    // Nothing is converted: the look of a run is put together by hand, so the picture does not
    // depend on timing.
    if (running) {
        // What the window shows while a list runs: the disabled options, the moving caption, the bar.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 c.formatList, c.qualityList, c.overwriteCheck, c.deleteAfterCheck, c.statusLine, c.fileList})
            control->setEnabled(false);
        c.statusLine->setText(QStringLiteral("Batch Conversion   a.jpg"));
        c.progressBar->setVisible(true);
        setWidthTwips(c.progressBar, 1200);
        c.progressBar->setText(QStringLiteral(" 46%  924 of 2000"));
        setBackColor(c.progressBar, design::ProgressBar::designColor);
    }
    if (credit)
        QTest::mouseClick(c.aboutLabel, Qt::LeftButton);
    // Lets the event loop handle pending repaints and style changes before the picture is taken.
    QTest::qWait(50);
    // grab() renders the form and its children into a picture, so other windows on the screen
    // cannot get into it.
    const QImage shot = form.grab().toImage();

    // Each control with a text, and the palette role its style draws that text in.
    QStringList unreadable;
    int measured = 0;
    for (const DesignPlacement &placement : designPlacements) {
        QWidget *control = placement.control(c);
        if (!control->isVisibleTo(&form) || control == c.separatorLine || control == c.cancelButton)
            continue;
        // WindowText stands for labels, check boxes, option buttons and group boxes. The push
        // button is tested before the general QAbstractButton case because it is one too and would
        // otherwise keep WindowText.
        QPalette::ColorRole role = QPalette::WindowText;
        bool hasText = true;
        if (auto *label = qobject_cast<QLabel *>(control))
            hasText = !label->text().isEmpty();
        else if (auto *line = qobject_cast<QLineEdit *>(control))
            role = QPalette::Text, hasText = !line->text().isEmpty();
        else if (qobject_cast<QPlainTextEdit *>(control))
            role = QPalette::Text;
        else if (auto *list = qobject_cast<QComboBox *>(control))
            role = list->isEditable() ? QPalette::Text : QPalette::ButtonText;
        else if (qobject_cast<QPushButton *>(control))
            role = QPalette::ButtonText;
        else if (!qobject_cast<QAbstractButton *>(control) && !qobject_cast<QGroupBox *>(control))
            hasText = false; // the quality slider
        if (!hasText)
            continue;
        // Follows the order in which a widget picks its colours: disabled counts first, and only
        // an enabled control depends on the window being active.
        const QPalette::ColorGroup group = !control->isEnabled()   ? QPalette::Disabled
                                           : form.isActiveWindow() ? QPalette::Active
                                                                   : QPalette::Inactive;
        // Moved into the form's coordinates, where the picture starts at 0, 0. The 2 pixels off
        // each side keep the frame out of the count, and the intersection keeps image.pixel()
        // inside the picture.
        QRect area(control->mapTo(&form, QPoint(0, 0)), control->size());
        area = area.adjusted(2, 2, -2, -2).intersected(shot.rect());
        if (area.isEmpty())
            continue;
        const QRgb painted = background(shot, area);
        // The text's colour is read from the palette because smoothed glyph edges in the picture
        // are mixed with the ground.
        const QColor text = control->palette().color(group, role);
        const double ratio = design::contrastRatio({text.red(), text.green(), text.blue()}, toRgb(painted));
        ++measured;
        if (ratio < design::minimumTextContrast)
            unreadable << QStringLiteral("%1: %2 on %3, %4:1")
                              .arg(QLatin1StringView(placement.designName), text.name(),
                                   QColor(painted).name(), QString::number(ratio, 'f', 2));
    }
    // Guards against passing with nothing checked, for instance when controls are hidden or drop
    // out of the loop.
    QVERIFY(measured >= 8);
    // Failures are gathered over the loop, so one run names each unreadable control with its
    // colours and ratio.
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
}

void ContrastTest::readableColours_data()
{
    QTest::addColumn<design::Rgb>("color");
    QTest::addColumn<design::Rgb>("background");
    QTest::addColumn<bool>("kept");
    QTest::newRow("black on white") << design::Rgb{0, 0, 0} << design::Rgb{255, 255, 255} << true;
    QTest::newRow("greyed on light grey")
        << design::Rgb{192, 192, 192} << design::Rgb{239, 239, 239} << false;
    QTest::newRow("greyed on dark grey") << design::Rgb{127, 127, 127} << design::Rgb{53, 53, 53} << false;
    QTest::newRow("white on the bar's light blue")
        << design::Rgb{255, 255, 255} << design::Rgb{255, 192, 192} << false;
    // Near grey 118 black and white read about equally well, roughly 4.6:1 and 4.5:1 by the WCAG
    // formula, so there is least room on either side.
    QTest::newRow("black on the hardest grey") << design::Rgb{0, 0, 0} << design::Rgb{118, 118, 118} << true;
    QTest::newRow("the same colour") << design::Rgb{118, 118, 118} << design::Rgb{118, 118, 118} << false;
}

void ContrastTest::readableColours()
{
    QFETCH(design::Rgb, color);
    QFETCH(design::Rgb, background);
    QFETCH(bool, kept);
    // 192 grey on 239 starts near 1.6:1 and black would reach about 18:1, so the bound of 5 below
    // rejects an answer that jumps to black.
    const design::Rgb readable = design::readableOn(color, background);
    QVERIFY(design::contrastRatio(readable, background) >= design::minimumTextContrast);
    QCOMPARE(readable == color, kept);
    // Greyed stays greyed: the least change that reads, never all the way to black or white when less will
    // do.
    if (!kept)
        QVERIFY(design::contrastRatio(readable, background) < 5.0);
}

Q_DECLARE_METATYPE(batchconv::design::Rgb)

QTEST_MAIN(ContrastTest)
#include "tst_contrast.moc"
