#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    batchconv::LinuxPlatform platform(app.arguments().mid(1));
    batchconv::Form1 form(platform);
    QObject::connect(&form, &batchconv::Form1::unloaded, &app,
                     [](int status) { QCoreApplication::exit(status); });
    batchconv::runStartup(form);
    form.show();
    return app.exec();
}
