// Posts one desktop notification and ends at once, as the program does after a run: whatever reached
// the service did so before the end. Arguments: summary, body. Status 0 when a service took it, 1 when
// not, 2 for a wrong command line.
#include "platform/desktopnotification.h"
#include "platform/environment.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    return batchconv::postDesktopNotification(arguments.at(1), arguments.at(2),
                                              batchconv::readProgramEnvironment())
               ? 0
               : 1;
}
