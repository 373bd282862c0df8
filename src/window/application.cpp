#include "window/application.h"

#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/form1.h"

#include <QApplication>

namespace batchconv {

int runApplication(int argc, char *argv[])
{
    // The toolkit takes arguments that look like its own options (a file named "-reverse" or
    // "-style"): it sees none of ours, so every argument reaches the program as a path.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    LinuxPlatform platform(arguments);
    platform.setBeep(&QApplication::beep);
    Form1 form(platform);
    QObject::connect(&form, &Form1::unloaded, &app, [](int status) { QCoreApplication::exit(status); });
    form.start(startup::computeStartup(platform));
    form.show();
    return app.exec();
}

} // namespace batchconv
