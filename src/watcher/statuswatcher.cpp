#include "watcher/statuswatcher.h"

#include "conversion/commandline.h"
#include "platform/platform.h"
#include "watcher/destination.h"
#include "watcher/destinationlookup.h"
#include "window/autosizelabel.h"
#include "window/controlprops.h"
#include "window/form1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <memory>

namespace batchconv {

namespace {

void setCaptionIfDiffers(Form1 &form, const QString &caption)
{
    if (form.windowTitle() != caption)
        form.setWindowTitle(caption);
}

void setEnabledIfDiffers(QWidget *control, bool enabled)
{
    // The control's own state, whatever its window's.
    if (control->isEnabledTo(control->parentWidget()) != enabled)
        control->setEnabled(enabled);
}

/** Single-file mode: warns in the caption while the destination exists, shows the source otherwise. */
void checkDestination(Form1 &form, watcher::DestinationLookup &lookup)
{
    const QString baseName = form.Text1->text();
    const QString extension = form.Combo1->currentText();
    const QString &folder = form.state.PathParts[3];
    setTag(form.Combo2, lookup.find(watcher::destinationPattern(folder, baseName, extension)));
    if (!tag(form.Combo2).isEmpty())
        setCaptionIfDiffers(form, watcher::destinationWarning(baseName, extension));
    else
        setCaptionIfDiffers(form, folder + form.state.PathParts[2]);
}

/** The quality controls are usable only for the first format, the one sent a quality. */
void followFormat(Form1 &form)
{
    const bool qualitySent = conversion::sendsQuality(form.Combo1->currentIndex());
    setEnabledIfDiffers(form.Combo2, qualitySent);
    setEnabledIfDiffers(form.HScroll1, qualitySent);
    setEnabledIfDiffers(form.Label2, qualitySent);
    const QString note = qualitySent ? watcher::versionNote : QString();
    if (form.Label3->text() != note)
        form.Label3->setText(note);
}

/** Without command-line text there is nothing to convert: leave only the buttons that end the program. */
void lockDownWithoutCommandLine(Form1 &form)
{
    if (!form.platform().commandLineText().isEmpty())
        return;
    if (form.windowTitle() != watcher::emptyCommandLineCaption) {
        form.setWindowTitle(watcher::emptyCommandLineCaption);
        for (QWidget *control : std::initializer_list<QWidget *>{form.sobreescribir, form.Text1, form.Text2,
                                                                 form.Text3, form.Text4, form.HScroll1,
                                                                 form.Combo1, form.Combo2, form.DeleteCheck})
            control->setEnabled(false);
        form.Timer1->stop();
        form.Command1->setText(QStringLiteral("[E&xit]"));
        form.Text1->setText(form.windowTitle());
    }
    form.setJobKind(jobkind::none);
}

} // namespace

void wireStatusWatcher(Form1 &form)
{
    auto lookup = std::make_shared<watcher::DestinationLookup>(form.platform());
    QObject::connect(form.Timer1, &QTimer::timeout, &form, [&form, lookup] { runStatusTick(form, *lookup); });
}

void runStatusTick(Form1 &form, watcher::DestinationLookup &lookup)
{
    if (form.jobKind() == jobkind::singleFile)
        checkDestination(form, lookup);
    followFormat(form);
    lockDownWithoutCommandLine(form);
}

} // namespace batchconv
