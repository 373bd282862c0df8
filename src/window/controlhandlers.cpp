#include "window/controlhandlers.h"

#include "design/texts.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/controls.h"
#include "window/qualitypair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

namespace batchconv {

namespace {

constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t blue = 0xFF0000; // 0x00BBGGRR

} // namespace

void followQualityList(Controls &c)
{
    const int selected = c.qualityList->currentIndex();
    const QString text = c.qualityList->currentText();
    // While the list shows typed text the slider shows the quality that text sends, but must not
    // echo: selecting an entry would overwrite what is being typed.
    const bool typed = text != c.qualityList->itemText(selected);
    const QSignalBlocker blocker(typed ? c.qualitySlider : nullptr);
    c.qualitySlider->setValue(sliderPositionForQualityList(text, selected, c.qualitySlider->value()));
}

void followDeleteCheck(Controls &c)
{
    const bool deleting = c.deleteAfterCheck->checkState() == Qt::Checked;
    c.trashFrame->setEnabled(deleting);
    c.trashOption->setEnabled(deleting);
    c.deleteForGoodOption->setEnabled(deleting);
}

void toggleAboutLine(Controls &c)
{
    // The credit line is longer than the room the design gives it: while it shows, it stands in front of the
    // controls beside it, whole; the invitation goes back behind them.
    if (c.aboutLabel->text() == design::creditLine) {
        c.aboutLabel->setText(design::aboutInvitation);
        setForeColor(c.aboutLabel, black);
        c.aboutLabel->setAutoFillBackground(false);
        c.aboutLabel->lower();
    } else {
        c.aboutLabel->setText(design::creditLine);
        setForeColor(c.aboutLabel, blue);
        c.aboutLabel->setAutoFillBackground(true);
        c.aboutLabel->raise();
    }
}

void showPress(Controls &c, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        c.convertButton->setText(design::pressedCaption);
        break;
    case QEvent::MouseButtonRelease:
        c.convertButton->setText(design::convertCaption);
        break;
    default:
        break;
    }
}

bool isLeftClick(const QWidget *control, const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint());
}

} // namespace batchconv
