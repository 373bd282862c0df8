#include "window/application.h"

#include "platform/environment.h"
#include "platform/platform_linux.h"
#include "startup/handover.h"
#include "startup/startup.h"
#include "window/form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include <memory>
#include <utility>

namespace batchconv {

namespace {

/**
 * The window and the platform it runs on, started on one argument; started again on pictures given later
 * (a drop), once the first has gone, so that the one instance lock passes from the one to the other.
 */
class Session
{
public:
    void startOn(const QStringList &arguments, ProgramEnvironment environment = readProgramEnvironment())
    {
        m_form.reset();
        m_platform.reset();
        m_platform = std::make_unique<LinuxPlatform>(arguments, std::move(environment));
        m_platform->setBeep(&QApplication::beep);
        m_form = std::make_unique<Form1>(*m_platform);
        QObject::connect(m_form.get(), &Form1::unloaded, qApp,
                         [](int status) { QCoreApplication::exit(status); });
        // Not from inside the window's own drop handler: the window it handles goes.
        QObject::connect(m_form.get(), &Form1::picturesDropped, qApp, [this](const QStringList &pictures) {
            QTimer::singleShot(0, qApp, [this, pictures] { startOnPictures(pictures); });
        });
        m_form->start(startup::computeStartup(*m_platform));
        m_form->show();
    }

    /** As batchconv-selection hands a file manager's selection over: one picture, or a list of them. */
    void startOnPictures(const QStringList &pictures)
    {
        const startup::Handover handover = startup::handOver(pictures, QDir::tempPath());
        // The names no list line can hold, as batchconv-selection would have handed them over.
        ProgramEnvironment environment = readProgramEnvironment();
        environment.leftOutNames = handover.leftOutVariable;
        startOn({handover.argument}, std::move(environment));
        // Start-up has read the list: nothing reads it again.
        if (!handover.listFile.isEmpty())
            QFile::remove(handover.listFile);
    }

private:
    std::unique_ptr<LinuxPlatform> m_platform;
    std::unique_ptr<Form1> m_form;
};

} // namespace

int runApplication(int argc, char *argv[])
{
    // The toolkit takes arguments that look like its own options (a file named "-reverse" or
    // "-style"): it sees none of ours, so every argument reaches the program as a path.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int toolkitArgc = 1;
    QApplication app(toolkitArgc, argv);
    Session session;
    // Only a start without any argument asks: every argument is part of the path, so the request comes in
    // the environment, from batchconv-selection started with no files (the applications menu's entry).
    const bool choose = arguments.isEmpty() && readProgramEnvironment().choosePictures;
    if (!choose) {
        session.startOn(arguments);
        return app.exec();
    }
    // The desktop's own file dialog, where Qt has one for it; cancelled, the program ends as it came.
    const QStringList chosen =
        QFileDialog::getOpenFileNames(nullptr, QStringLiteral("batchconv: pictures to convert"),
                                      QDir::homePath(), startup::pictureFilter());
    if (chosen.isEmpty())
        return 0;
    session.startOnPictures(chosen);
    return app.exec();
}

} // namespace batchconv
