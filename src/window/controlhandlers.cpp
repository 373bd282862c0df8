#include "window/controlhandlers.h"

#include "conversion/batchrun.h"
#include "platform/platform.h"
#include "window/autosizelabel.h"
#include "window/captions.h"
#include "window/controlprops.h"
#include "window/form1.h"
#include "window/qualitypair.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <functional>

namespace batchconv {

namespace {

constexpr std::uint32_t black = 0x000000;
constexpr std::uint32_t blue = 0xFF0000; // 0x00BBGGRR

/** Shows every event of a control to a handler before the control sees it. */
class EventHook : public QObject
{
public:
    EventHook(QObject *control, std::function<void(QEvent *)> handler)
        : QObject(control), m_handler(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        m_handler(event);
        return false;
    }

private:
    std::function<void(QEvent *)> m_handler;
};

void followQualityList(Form1 &form)
{
    const int selected = form.Combo2->currentIndex();
    const QString text = form.Combo2->currentText();
    // While the list shows typed text the slider shows the quality that text sends, but must not
    // echo: selecting an entry would overwrite what is being typed.
    const bool typed = text != form.Combo2->itemText(selected);
    const QSignalBlocker blocker(typed ? form.HScroll1 : nullptr);
    form.HScroll1->setValue(sliderPositionForQualityList(text, selected, form.HScroll1->value()));
}

void wireQualityPair(Form1 &form)
{
    const auto follow = [&form] { followQualityList(form); };
    QObject::connect(form.Combo2->lineEdit(), &QLineEdit::textEdited, &form, follow);
    QObject::connect(form.Combo2, &QComboBox::currentIndexChanged, &form, follow);
    QObject::connect(form.Combo2, &QComboBox::activated, &form, follow);
    QObject::connect(form.Combo2->view()->verticalScrollBar(), &QScrollBar::valueChanged, &form, follow);
    new EventHook(form.Combo2, [follow](QEvent *event) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress)
            follow();
    });
    QObject::connect(form.HScroll1, &QScrollBar::valueChanged, &form,
                     [&form](int position) { form.Combo2->setCurrentIndex(position); });
}

void followDeleteCheck(Form1 &form)
{
    const bool deleting = form.DeleteCheck->checkState() == Qt::Checked;
    form.Frame1->setEnabled(deleting);
    form.Option1[0]->setEnabled(deleting);
    form.Option1[1]->setEnabled(deleting);
}

void toggleAboutLine(Form1 &form)
{
    if (form.Label1->text() == creditLine) {
        form.Label1->setText(aboutInvitation);
        setForeColor(form.Label1, black);
    } else {
        form.Label1->setText(creditLine);
        setForeColor(form.Label1, blue);
    }
}

bool isClick(const QWidget *control, const QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && control->rect().contains(mouse->position().toPoint());
}

/** Command1 shows its press: "[>>]" from any key or mouse press until a mouse button is let go. */
void showPress(Form1 &form, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        form.Command1->setText(QStringLiteral("[>>]"));
        break;
    case QEvent::MouseButtonRelease:
        form.Command1->setText(convertCaption);
        break;
    default:
        break;
    }
}

} // namespace

void wireControlHandlers(Form1 &form)
{
    wireQualityPair(form);
    QObject::connect(form.DeleteCheck, &QCheckBox::stateChanged, &form, [&form] { followDeleteCheck(form); });
    new EventHook(form.Label1, [&form](QEvent *event) {
        if (isClick(form.Label1, event))
            toggleAboutLine(form);
    });
    new EventHook(form.Command1, [&form](QEvent *event) { showPress(form, event); });
    // Esc ends at once, but a run that already had failures still ends with a failing status.
    QObject::connect(form.Command2, &QPushButton::clicked, &form,
                     [&form] { form.platform().endProgram(conversionExitStatus(form)); });
}

} // namespace batchconv
