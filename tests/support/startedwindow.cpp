/*
 * Builds a test platform and a window on it, then starts, shows and activates the window as the
 * options ask.
 */
#include "startedwindow.h"

#include "startup/startup.h"
#include "window/controls.h"

#include <QTimer>

namespace batchconv::test {

StartedWindow::StartedWindow(const QStringList &arguments, int options, const QString &programFolder,
                             bool otherCopy)
    : platform(arguments, programFolder)
{
    platform.otherCopy = otherCopy;
    form = std::make_unique<Form1>(platform);
    if (options & TimerStopped)
        form->controls().statusTimer->stop();
    form->start(startup::computeStartup(platform));
    if (options & Shown)
        form->show();
    // Active is 4 | 2, so a plain mask test would also accept Shown alone.
    if ((options & Active) == Active)
        form->activateWindow();
}

} // namespace batchconv::test
