#pragma once

#include "testplatform.h"
#include "window/form1.h"

#include <QStringList>
#include <memory>

namespace batchconv::test {

/** A window started on its arguments, as the program starts it: made, then its Load handler run. */
struct StartedWindow
{
    enum Option {
        Ticking = 0,
        TimerStopped = 1, ///< keeps the status watcher out of a test that is not about it
        Shown = 2,
        Active = 4 | Shown, ///< shown and active, as the user meets it
    };

    /**
     * programFolder: where the program seems to stand (its settings and icon), empty for the test's
     * own; otherCopy: whether another copy of the program seems to run.
     */
    explicit StartedWindow(const QStringList &arguments, int options = Ticking,
                           const QString &programFolder = {}, bool otherCopy = false);

    TestPlatform platform;
    std::unique_ptr<Form1> form;
};

} // namespace batchconv::test
