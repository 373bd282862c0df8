#include "window/form1.h"

#include "design/formats.h"
#include "design/progress.h"
#include "design/texts.h"
#include "lifecycle/runlifecycle.h"
#include "platform/platform.h"
#include "startup/handover.h"
#include "startup/startup.h"
#include "watcher/destinationlookup.h"
#include "watcher/statuswatcher.h"
#include "window/autosizelabel.h"
#include "window/controlhandlers.h"
#include "window/controlprops.h"
#include "window/designtable.h"
#include "window/filelist.h"
#include "window/paintpace.h"
#include "window/windowlayout.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace batchconv {

using lifecycle::Phase;
using lifecycle::RunLifecycle;

namespace {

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

/** The icon in the file at path; a null icon when the file is missing or holds no picture. */
QIcon iconFromFile(const QString &path)
{
    const QImage image = QImageReader(path).read();
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

/** Shows the entry at index of list disabled, with the reason as its tooltip. */
void offerNoMore(QComboBox *list, int index, const QString &reason)
{
    auto *model = qobject_cast<QStandardItemModel *>(list->model());
    if (QStandardItem *item = model ? model->item(index) : nullptr) {
        item->setEnabled(false);
        item->setToolTip(reason);
    }
}

void setEnabledIfDiffers(QWidget *control, bool enabled)
{
    // The control's own state, whatever its window's.
    if (control->isEnabledTo(control->parentWidget()) != enabled)
        control->setEnabled(enabled);
}

} // namespace

Form1::Form1(Platform &platform, QWidget *parent)
    : QDialog(parent), m_platform(platform), m_lookup(std::make_unique<watcher::DestinationLookup>(platform)),
      m_lifecycle(std::make_unique<RunLifecycle>(platform))
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(design::formCaption);
    setWindowIcon(designIcon());
    // Every text readable on its background, in the desktop's palette, greyed texts too (the moving status
    // text of a list run is shown in a disabled line).
    setPalette(readablePalette(palette()));
    // The layout is drawn for a small dialog font: captions must fit the design sizes.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(7);
    setFont(dialogFont);
    createControls();
    placeControls();
    setTabOrder();
    wireControls();
    wireLifecycle();
    // Files dropped anywhere on the window reach the window itself: no control takes them as text.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAcceptDrops(false);
    setAcceptDrops(true);
    m_controls.statusTimer->start();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    Controls &c = m_controls;
    // Created back to front, so that each control lies in front of the ones made before it.
    c.aboutLabel = new AutoSizeLabel(design::aboutInvitation, this);
    c.qualityLabel = new AutoSizeLabel(design::qualityCaption, this);
    c.qualityNoteLabel = new AutoSizeLabel(this);
    c.separatorLine = new QFrame(this);
    c.separatorLine->setFrameShape(QFrame::HLine);
    c.separatorLine->setFrameShadow(QFrame::Plain);
    QPalette linePalette = c.separatorLine->palette();
    linePalette.setColor(QPalette::WindowText, linePalette.color(QPalette::Window));
    c.separatorLine->setPalette(linePalette);

    c.trashFrame = new QGroupBox(QStringLiteral("Delete to Recycle Bin"), this);
    c.trashOption = new QRadioButton(QStringLiteral("Yes"), c.trashFrame);
    c.deleteForGoodOption = new QRadioButton(QStringLiteral("No"), c.trashFrame);
    c.trashOption->setChecked(true);
    c.trashFrame->setEnabled(false);
    c.trashOption->setEnabled(false);
    c.deleteForGoodOption->setEnabled(false);

    c.statusLine = new QLineEdit(this);
    c.spareField = new QLineEdit(this);
    c.spareField->setVisible(false);

    c.convertButton = new QPushButton(QStringLiteral("Command1"), this);
    c.convertButton->setDefault(true);
    c.cancelButton = new QPushButton(QStringLiteral("Command2"), this);

    c.formatList = new QComboBox(this);
    for (const char *format : design::targetFormats)
        c.formatList->addItem(QString::fromLatin1(format));
    c.formatList->setCurrentIndex(-1);

    c.statusTimer = new QTimer(this);
    c.statusTimer->setInterval(100);

    c.qualityList = new QComboBox(this);
    c.qualityList->setEditable(true);
    c.qualityList->setInsertPolicy(QComboBox::NoInsert);
    {
        // Filling the list raises no event of it: no handler may see it half filled.
        const QSignalBlocker blocker(c.qualityList);
        c.qualityList->addItems(design::qualityEntries());
        c.qualityList->setCurrentIndex(-1);
    }

    c.fileList = new QPlainTextEdit(this);
    c.fileList->setLineWrapMode(QPlainTextEdit::NoWrap);
    c.fileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    c.fileList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    c.overwriteCheck = new QCheckBox(QStringLiteral("Overwrite"), this);
    c.deleteAfterCheck = new QCheckBox(QStringLiteral("Delete After"), this);

    c.progressBar = new QLineEdit(this);
    c.progressBar->setReadOnly(true);
    c.progressBar->setFocusPolicy(Qt::NoFocus);
    c.progressBar->setAlignment(Qt::AlignCenter);
    setBackColor(c.progressBar, design::ProgressBar::designColor);

    c.qualitySlider = new QScrollBar(Qt::Horizontal, this);
    c.qualitySlider->setRange(0, 99);
    c.qualitySlider->setSingleStep(1);
    c.qualitySlider->setPageStep(1);
    c.qualitySlider->setTracking(false); // report a drag only when the thumb is released
    c.qualitySlider->setFocusPolicy(Qt::StrongFocus);
    // A scroll bar runs its arrow keys backwards by default; on a slider Left lowers the value.
    c.qualitySlider->setInvertedControls(false);

    // A control in front hides what lies behind it, such as the long credit line of the about label.
    for (const DesignPlacement &placement : designPlacements) {
        QWidget *control = placement.control(m_controls);
        if (control != c.aboutLabel)
            control->setAutoFillBackground(true);
    }
}

void Form1::placeControls()
{
    resize(qRound(designClientWidthTwips / twipsPerPixel(this)),
           qRound(designClientHeightTwips / twipsPerPixel(this)));
    for (const DesignPlacement &placement : designPlacements)
        setTwipsGeometry(placement.control(m_controls), placement.twips);
    // The labels size themselves to their captions; the quality note has none at first and keeps its
    // small design size.
    m_controls.aboutLabel->adjustSize();
    m_controls.qualityLabel->adjustSize();
}

void Form1::setTabOrder()
{
    const Controls &c = m_controls;
    const std::initializer_list<QWidget *> order = {c.formatList,          c.spareField,       c.qualityList,
                                                    c.qualitySlider,       c.deleteAfterCheck, c.trashOption,
                                                    c.deleteForGoodOption, c.overwriteCheck,   c.statusLine,
                                                    c.convertButton,       c.cancelButton,     c.fileList};
    QWidget *previous = nullptr;
    for (QWidget *widget : order) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (QWidget *label : std::initializer_list<QWidget *>{c.aboutLabel, c.qualityLabel, c.qualityNoteLabel,
                                                           c.trashFrame, c.separatorLine})
        label->setFocusPolicy(Qt::NoFocus);
}

void Form1::wireControls()
{
    Controls &c = m_controls;
    const auto follow = [this] { followQualityList(m_controls); };
    connect(c.qualityList->lineEdit(), &QLineEdit::textEdited, this, follow);
    connect(c.qualityList, &QComboBox::currentIndexChanged, this, follow);
    connect(c.qualityList, &QComboBox::activated, this, follow);
    connect(c.qualityList->view()->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(c.qualitySlider, &QScrollBar::valueChanged, this,
            [this](int position) { m_controls.qualityList->setCurrentIndex(position); });
    connect(c.deleteAfterCheck, &QCheckBox::stateChanged, this, [this] { followDeleteCheck(m_controls); });
    connect(c.statusTimer, &QTimer::timeout, this, &Form1::watchStatus);
    // The lifecycle is the context of what reaches it: once it is gone, nothing does.
    RunLifecycle *run = m_lifecycle.get();
    connect(c.convertButton, &QPushButton::clicked, run, [this, run] { run->convert(chosenOptions()); });
    // Esc ends at once; a run with entries still to do, or one that failed, ends with a failing status.
    connect(c.cancelButton, &QPushButton::clicked, run,
            [this, run] { m_platform.endProgram(run->endAtOnce()); });
    // The hooks are this window's own event filter: once the window is being destroyed, none runs.
    for (QObject *watched : std::initializer_list<QObject *>{c.aboutLabel, c.convertButton, c.qualityList,
                                                             c.fileList->viewport()})
        watched->installEventFilter(this);
}

void Form1::wireLifecycle()
{
    RunLifecycle *run = m_lifecycle.get();
    connect(run, &RunLifecycle::phaseChanged, this, &Form1::showPhase);
    m_paintPace = new PaintPace([this] { paintRun(); }, this);
    connect(run, &RunLifecycle::captionAdvanced, this, &Form1::showCaption);
    connect(run, &RunLifecycle::progressChanged, this, &Form1::showProgress);
    connect(run, &RunLifecycle::reportReady, this, &Form1::showReport);
    connect(run, &RunLifecycle::closeRequested, this, &Form1::unload);
}

void Form1::start(const startup::StartupState &state)
{
    Controls &c = m_controls;
    m_commandLineEmpty = m_platform.commandLineText().isEmpty();

    const double barWidth = widthTwips(c.progressBar);
    setWidthTwips(c.progressBar, 0);
    c.progressBar->setVisible(false);
    m_startWidthTwips = outerWidthTwips();

    setWindowTitle(state.caption);
    const QIcon icon = iconFromFile(state.iconPath);
    if (!icon.isNull())
        setWindowIcon(icon);
    c.statusLine->setText(state.statusText);
    c.statusLine->setEnabled(state.statusEnabled);
    c.fileList->setEnabled(state.fileListEnabled);
    showFileList(state.entries);
    c.formatList->setEnabled(state.formatEnabled);
    // Our converter refuses some of the design's formats: they keep their places, but cannot be picked. A
    // converter put in its place may write them.
    if (state.ownConverter)
        for (int index = 0; index < c.formatList->count(); ++index)
            if (const QString reason = design::unwrittenFormatReason(index); !reason.isEmpty())
                offerNoMore(c.formatList, index, reason);
    c.formatList->setCurrentIndex(0);
    c.convertButton->setText(design::convertCaption);
    c.qualityList->setCurrentIndex(state.qualityIndex);
    c.qualitySlider->setValue(state.qualityIndex);
    if (c.qualityNoteLabel->text() != state.qualityNote)
        c.qualityNoteLabel->setText(state.qualityNote);

    // Only a list has a file list to show; otherwise the window holds the options alone.
    const bool list = state.kind == startup::JobKind::List;
    c.fileList->setVisible(list);
    c.separatorLine->setVisible(list);
    setOuterHeightTwips(list ? listOuterHeightTwips : minimumOuterHeightTwips());

    m_lifecycle->prepare(state, barWidth);
}

startup::JobKind Form1::jobKind() const
{
    return m_lifecycle->kind();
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

double Form1::minimumOuterHeightTwips() const
{
    const Controls &c = m_controls;
    int bottom = 0;
    for (const DesignPlacement &placement : designPlacements) {
        const QWidget *control = placement.control(c);
        // The file list below the options stretches with the window; the cancel button stands above
        // it, unseen.
        if (control == c.fileList || control == c.cancelButton || control->parentWidget() != this ||
            control->isHidden())
            continue;
        bottom = std::max(bottom, control->geometry().bottom() + 1);
    }
    return bottom * twipsPerPixel(this) + frameHeightTwips;
}

void Form1::watchStatus()
{
    if (m_lockedDown)
        return;
    Controls &c = m_controls;
    const naming::PathSplit &source = m_lifecycle->source();
    const watcher::WatcherView view = watcher::watch(
        {jobKind() == startup::JobKind::SingleFile, source.folder, source.fileName, c.statusLine->text(),
         c.formatList->currentText(), c.formatList->currentIndex(), m_commandLineEmpty},
        *m_lookup);
    if (view.caption && windowTitle() != *view.caption)
        setWindowTitle(*view.caption);
    setEnabledIfDiffers(c.qualityList, view.qualityEnabled);
    setEnabledIfDiffers(c.qualitySlider, view.qualityEnabled);
    setEnabledIfDiffers(c.qualityLabel, view.qualityEnabled);
    if (c.qualityNoteLabel->text() != view.note)
        c.qualityNoteLabel->setText(view.note);
    if (view.lockDown && !m_lockedDown)
        lockDown();
}

void Form1::lockDown()
{
    Controls &c = m_controls;
    m_lockedDown = true;
    setOptionsEnabled(false);
    c.spareField->setEnabled(false);
    c.progressBar->setEnabled(false);
    c.statusTimer->stop();
    c.convertButton->setText(design::exitCaption);
    c.statusLine->setText(windowTitle());
    m_lifecycle->dropJob();
}

void Form1::setOptionsEnabled(bool enabled)
{
    const Controls &c = m_controls;
    for (QWidget *control :
         std::initializer_list<QWidget *>{c.formatList, c.qualityList, c.qualitySlider, c.qualityLabel,
                                          c.overwriteCheck, c.deleteAfterCheck, c.trashFrame, c.trashOption,
                                          c.deleteForGoodOption, c.fileList, c.statusLine})
        control->setEnabled(enabled);
}

void Form1::showFileList(const QStringList &lines)
{
    const QSignalBlocker notAnEdit(m_controls.fileList);
    setFileListEntries(m_controls.fileList, lines);
}

lifecycle::ChosenOptions Form1::chosenOptions() const
{
    const Controls &c = m_controls;
    lifecycle::ChosenOptions options;
    options.extension = c.formatList->currentText();
    if (design::sendsQuality(c.formatList->currentIndex()))
        options.quality = design::qualityToSend(c.qualityList->currentText(), c.qualitySlider->value());
    options.overwrite = c.overwriteCheck->checkState() != Qt::Unchecked;
    if (c.deleteAfterCheck->checkState() == Qt::Checked)
        options.deleteMode =
            c.trashOption->isChecked() ? conversion::DeleteMode::Trash : conversion::DeleteMode::ForGood;
    options.baseName = c.statusLine->text();
    // What the list holds when Convert is pressed is what the run converts, character for character.
    options.entries = fileListEntries(c.fileList);
    return options;
}

void Form1::showPhase(Phase phase)
{
    if (phase != Phase::Running)
        return;
    // The run keeps the options it started with; the watcher must not enable them again.
    m_controls.statusTimer->stop();
    setOptionsEnabled(false);
    // The bar grows over the status line from its left: the entry's name stands at its right end.
    m_controls.statusLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void Form1::showCaption(const QString &caption)
{
    m_caption = caption;
    m_captionChanged = true;
    m_paintPace->changed();
}

void Form1::showProgress(const design::ProgressBar &bar)
{
    m_bar = bar;
    // A full bar is the run's last figure: it stands at once, whatever the pace.
    m_paintPace->changed(bar.width >= bar.designWidth);
}

void Form1::paintRun()
{
    if (m_captionChanged) {
        m_controls.statusLine->setText(m_caption);
        m_captionChanged = false;
    }
    if (!m_bar)
        return;
    const design::ProgressBar bar = *m_bar;
    m_bar.reset();
    QLineEdit *progressBar = m_controls.progressBar;
    progressBar->setVisible(true);
    setWidthTwips(progressBar, bar.width);
    progressBar->setText(bar.shownText());
    setBackColor(progressBar, bar.color);
}

void Form1::showReport(const lifecycle::ReportView &report)
{
    m_paintPace->flush();
    Controls &c = m_controls;
    // The bar lies over the status line; the report must not sit under it.
    c.progressBar->setVisible(false);
    // Enabled and read-only: the summary stands at normal contrast, and can be selected and copied.
    c.statusLine->setReadOnly(true);
    c.statusLine->setEnabled(true);
    c.statusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    c.statusLine->setText(report.summary);
    c.fileList->setReadOnly(true);
    c.fileList->setEnabled(true);
    c.fileList->setVisible(true);
    showFileList(report.lines);
    if (jobKind() != startup::JobKind::List)
        setOuterHeightTwips(listOuterHeightTwips);
}

void Form1::unload(int status)
{
    m_paintPace->flush();
    m_controls.statusTimer->stop();
    hide();
    emit unloaded(status);
}

void Form1::reject()
{
    // Esc, from any control, is the click of the unseen cancel button.
    m_controls.cancelButton->click();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // During a run the window stays until the jobs in flight have ended; the lifecycle then closes it.
    m_lifecycle->close();
    event->setAccepted(m_lifecycle->phase() == Phase::Closed);
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    keepSizeOnResize();
}

void Form1::keepSizeOnResize()
{
    // A minimised or maximised window keeps the size the window system gives it: resizing it would
    // restore it.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // Each write raises this handler again, nested; every step reads the size afresh.
        const QSizeF held = layout::heldOuterSize({outerWidthTwips(), outerHeightTwips()}, m_startWidthTwips,
                                                  minimumOuterHeightTwips());
        const double halfPixel = twipsPerPixel(this) / 2;
        if (std::abs(held.width() - outerWidthTwips()) >= halfPixel)
            setOuterWidthTwips(held.width());
        if (std::abs(held.height() - outerHeightTwips()) >= halfPixel)
            setOuterHeightTwips(held.height());
    }
    // The file list fills the client area below the options.
    QPlainTextEdit *list = m_controls.fileList;
    const int top = list->geometry().top();
    list->setGeometry(0, top, width(), std::max(0, height() - top));
}

bool Form1::takesDrops() const
{
    // Only before a run: what a run converts is fixed when it starts, and a report stays until it is read.
    return m_lifecycle->phase() == Phase::Ready || m_lockedDown;
}

QStringList Form1::droppedPictures(const QMimeData *data) const
{
    if (!data || !data->hasUrls() || !takesDrops())
        return {};
    return startup::localFiles(data->urls());
}

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    m_draggedPictures = droppedPictures(event->mimeData());
    if (!m_draggedPictures.isEmpty())
        event->acceptProposedAction();
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_draggedPictures.isEmpty())
        event->acceptProposedAction();
}

void Form1::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_draggedPictures.clear();
    QDialog::dragLeaveEvent(event);
}

void Form1::dropEvent(QDropEvent *event)
{
    // The files the drag carried when it came over the window: on X11 a drop's own data may no longer be
    // had from some drag sources once the button is let go.
    QStringList pictures = droppedPictures(event->mimeData());
    if (pictures.isEmpty() && takesDrops())
        pictures = m_draggedPictures;
    m_draggedPictures.clear();
    if (pictures.isEmpty())
        return;
    event->acceptProposedAction();
    emit picturesDropped(pictures);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    Controls &c = m_controls;
    if (watched == c.aboutLabel) {
        if (isLeftClick(c.aboutLabel, event))
            toggleAboutLine(c);
    } else if (watched == c.convertButton) {
        showPress(c, event);
    } else if (watched == c.qualityList) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress)
            followQualityList(c);
    } else if (watched == c.fileList->viewport() && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString detail =
            m_lifecycle->lineDetail(c.fileList->cursorForPosition(help->pos()).blockNumber());
        if (detail.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), detail, c.fileList->viewport());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace batchconv
