#include "window/form1.h"

#include "conversion/batchrun.h"
#include "watcher/statuswatcher.h"
#include "window/autosizelabel.h"
#include "window/captions.h"
#include "window/controlhandlers.h"
#include "window/controlprops.h"
#include "window/resizehandler.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace batchconv {

const std::array<const char *, 19> targetFormats = {"jpg", "gif", "bmp", "tif", "jp2", "ico", "ppm",
                                                    "lwf", "pgm", "ldf", "png", "pcx", "pbm", "tga",
                                                    "ecw", "emf", "fsh", "jpm", "raw"};

namespace {

constexpr std::uint32_t progressDesignColor = 0xFFC0C0; // red 192, green 192, blue 255

/** The window's own 16 x 16 icon: a light blue page with a dark arrow. */
QIcon designIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(192, 192, 255));
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 128));
    painter.drawRect(0, 0, 15, 15);
    painter.drawLine(3, 8, 12, 8);
    painter.drawLine(9, 5, 12, 8);
    painter.drawLine(9, 11, 12, 8);
    return QIcon(pixmap);
}

} // namespace

Form1::Form1(Platform &platform, QWidget *parent) : QDialog(parent), m_platform(platform)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(designIcon());
    // The layout is drawn for a small dialog font: captions must fit the design sizes.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(7);
    setFont(dialogFont);
    createControls();
    placeControls();
    setTabOrder();

    wireControlHandlers(*this);
    wireStatusWatcher(*this);
    wireConversionRun(*this);
    Timer1->start();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // Created back to front, so that each control lies in front of the ones made before it.
    Label1 = new AutoSizeLabel(aboutInvitation, this);
    Label2 = new AutoSizeLabel(QStringLiteral("Jpg Compression"), this);
    Label3 = new AutoSizeLabel(this);
    Linea[0] = new QFrame(this);
    Linea[0]->setFrameShape(QFrame::HLine);
    Linea[0]->setFrameShadow(QFrame::Plain);
    QPalette linePalette = Linea[0]->palette();
    linePalette.setColor(QPalette::WindowText, linePalette.color(QPalette::Window));
    Linea[0]->setPalette(linePalette);

    Frame1 = new QGroupBox(QStringLiteral("Delete to Recycle Bin"), this);
    Option1[0] = new QRadioButton(QStringLiteral("Yes"), Frame1);
    Option1[1] = new QRadioButton(QStringLiteral("No"), Frame1);
    Option1[0]->setChecked(true);
    Frame1->setEnabled(false);
    Option1[0]->setEnabled(false);
    Option1[1]->setEnabled(false);

    Text1 = new QLineEdit(this);
    Text2 = new QLineEdit(this);
    Text2->setVisible(false);

    Command1 = new QPushButton(QStringLiteral("Command1"), this);
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("Command2"), this);

    Combo1 = new QComboBox(this);
    for (const char *format : targetFormats)
        Combo1->addItem(QString::fromLatin1(format));
    Combo1->setCurrentIndex(-1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);

    Combo2 = new QComboBox(this);
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->setEditText(QStringLiteral("Combo2"));

    Text3 = new QPlainTextEdit(this);
    Text3->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    sobreescribir = new QCheckBox(QStringLiteral("Overwrite"), this);
    DeleteCheck = new QCheckBox(QStringLiteral("Delete After"), this);

    Text4 = new QLineEdit(this);
    Text4->setReadOnly(true);
    Text4->setFocusPolicy(Qt::NoFocus);
    Text4->setAlignment(Qt::AlignCenter);
    setBackColor(Text4, progressDesignColor);

    HScroll1 = new QScrollBar(Qt::Horizontal, this);
    HScroll1->setRange(0, 99);
    HScroll1->setSingleStep(1);
    HScroll1->setPageStep(1);
    HScroll1->setTracking(false); // report a drag only when the thumb is released
    HScroll1->setFocusPolicy(Qt::StrongFocus);

    for (QObject *control : std::initializer_list<QObject *>{
             HScroll1, Text4, DeleteCheck, sobreescribir, Text3, Combo2, Timer1, Combo1, Command2, Command1,
             Text2, Text1, Frame1, Option1[1], Option1[0], Linea[0], Label3, Label2, Label1})
        setTag(control, QString());
}

void Form1::placeControls()
{
    resize(qRound(designClientWidthTwips / twipsPerPixel(this)),
           qRound(designClientHeightTwips / twipsPerPixel(this)));
    setTwipsGeometry(HScroll1, {5085, 315, 2280, 195});
    setTwipsGeometry(Text4, {15, 15, 7635, 255});
    setTwipsGeometry(DeleteCheck, {2100, 330, 1140, 240});
    setTwipsGeometry(sobreescribir, {2100, 555, 1140, 240});
    setTwipsGeometry(Text3, {0, 840, 8715, 1905});
    setTwipsGeometry(Combo2, {6390, 495, 990, 315});
    setTwipsGeometry(Combo1, {7680, -15, 1020, 315});
    setTwipsGeometry(Command2, {5940, -795, 1215, 495});
    setTwipsGeometry(Command1, {7440, 360, 1260, 375});
    setTwipsGeometry(Text2, {330, 315, 1050, 330});
    setTwipsGeometry(Text1, {0, -15, 7680, 315});
    setTwipsGeometry(Frame1, {3240, 300, 1830, 495});
    setTwipsGeometry(Option1[1], {870, 225, 630, 240});
    setTwipsGeometry(Option1[0], {105, 225, 630, 240});
    setTwipsGeometry(Linea[0], {0, 810, 8685, 15});
    setTwipsGeometry(Label3, {15, 345, 45, 195});
    setTwipsGeometry(Label2, {5100, 525, 1200, 195});
    setTwipsGeometry(Label1, {0, 540, 1200, 195});
    // The labels size themselves to their captions; Label3 has none at first and keeps its small design size.
    Label1->adjustSize();
    Label2->adjustSize();
}

void Form1::setTabOrder()
{
    const std::initializer_list<QWidget *> order = {Combo1,      Text2,      Combo2,     HScroll1,
                                                    DeleteCheck, Option1[0], Option1[1], sobreescribir,
                                                    Text1,       Command1,   Command2,   Text3};
    QWidget *previous = nullptr;
    for (QWidget *widget : order) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (QWidget *label : std::initializer_list<QWidget *>{Label1, Label2, Label3, Frame1, Linea[0]})
        label->setFocusPolicy(Qt::NoFocus);
}

double Form1::outerWidthTwips() const
{
    return width() * twipsPerPixel(this) + frameWidthTwips;
}

double Form1::outerHeightTwips() const
{
    return height() * twipsPerPixel(this) + frameHeightTwips;
}

void Form1::setOuterWidthTwips(double twips)
{
    resize(qMax(0, qRound((twips - frameWidthTwips) / twipsPerPixel(this))), height());
}

void Form1::setOuterHeightTwips(double twips)
{
    resize(width(), qMax(0, qRound((twips - frameHeightTwips) / twipsPerPixel(this))));
}

QString Form1::jobKind() const
{
    return tag(Timer1);
}

void Form1::setJobKind(const QString &kind)
{
    setTag(Timer1, kind);
}

void Form1::unload(int status)
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    hide();
    emit unloaded(status);
}

void Form1::reject()
{
    // Esc, from any control, is the click of the unseen cancel button.
    Command2->click();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (closeRequestedDuringRun(*this)) {
        event->ignore();
        return;
    }
    event->accept();
    unload(0);
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutOnResize(*this);
}

} // namespace batchconv
