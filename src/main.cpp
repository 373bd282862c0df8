#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    batchconv::LinuxPlatform platform(app.arguments().mid(1));
    platform.setBeep(&QApplication::beep);
    batchconv::Form1 form(platform);
    QObject::connect(&form, &batchconv::Form1::unloaded, &app,
                     [](int status) { QCoreApplication::exit(status); });
    form.start(batchconv::startup::computeStartup(platform));
    form.show();
    return app.exec();
}
