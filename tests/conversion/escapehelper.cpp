// Opens the window on a job list, starts the run and presses Esc while the first converter runs.
// Arguments: the program folder holding the converter, the list file. Esc must end this program
// at once, with status 1 as entries were still to do; any other end is reported with status 3.
#include "startup/startup.h"
#include "testplatform.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    batchconv::test::TestPlatform platform({arguments[2]}, arguments[1]);
    platform.endsForReal = true;
    batchconv::Form1 form(platform);
    form.start(batchconv::startup::computeStartup(platform));
    form.controls().deleteAfterCheck->setChecked(true);
    form.controls().deleteForGoodOption->setChecked(true);
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.controls().convertButton->click(); });
    QTimer::singleShot(500, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
    app.exec();
    return 3;
}
