// One status-watcher tick in single-file mode with the source in a folder of 100,000 files: a plain
// base name costs one status query; a wildcard costs a listing of the folder, or one status query of
// the folder while it stays unchanged. Prints the figures side by side.
#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int folderSize = 100000;

bool createEmptyFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct Figures
{
    double medianMs = 0;
    double worstMs = 0;
    int ticks = 0;
};

/** Times the window's own ticks: the watcher's computation and the writes of what changed. */
Figures timeTicks(batchconv::Form1 &form, int ticks)
{
    for (int i = 0; i < 3; ++i)
        form.watchStatus();
    std::vector<double> ms;
    ms.reserve(ticks);
    QElapsedTimer timer;
    for (int i = 0; i < ticks; ++i) {
        timer.start();
        form.watchStatus();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back(), ticks};
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path() + '/';
    std::printf("Creating %d files...\n", folderSize);
    for (int i = 0; i < folderSize; ++i) {
        if (!createEmptyFile(folder + QString("img%1.jpg").arg(i, 6, 10, QChar(u'0'))))
            return 1;
    }
    const QString source = folder + "holiday.jpg";
    if (!createEmptyFile(source))
        return 1;

    batchconv::LinuxPlatform platform({source});
    batchconv::Form1 form(platform);
    const batchconv::Controls &controls = form.controls();
    controls.statusTimer->stop(); // ticks are driven here, one after the other
    form.start(batchconv::startup::computeStartup(platform));

    struct Case
    {
        const char *baseName;
        int format;
        bool folderSettled; // unchanged for an hour, or changed a moment ago
        int ticks;
    };
    const Case cases[] = {
        {"holiday", 0, false, 5000}, {"holiday", 10, false, 5000}, {"holi*", 0, false, 40},
        {"zz*", 0, false, 40},       {"holi*", 0, true, 5000},     {"zz*", 0, true, 5000},
    };
    const std::filesystem::path nativeFolder = QFile::encodeName(folder).toStdString();
    std::printf("\nOne tick in single-file mode, the source in a folder of %d files\n", folderSize);
    std::printf(
        "(goal: at most 1 ms without a wildcard; a tick that takes more than a frame, ~16 ms, stutters)\n\n");
    std::printf("%-10s %-8s %-15s %-12s %11s %11s %7s\n", "base name", "format", "folder", "caption",
                "median ms", "worst ms", "ticks");
    for (const Case &c : cases) {
        std::filesystem::last_write_time(
            nativeFolder, std::filesystem::file_time_type::clock::now() -
                              (c.folderSettled ? std::chrono::hours(1) : std::chrono::hours(0)));
        controls.formatList->setCurrentIndex(c.format);
        controls.statusLine->setText(QString::fromLatin1(c.baseName));
        const Figures f = timeTicks(form, c.ticks);
        std::printf(
            "%-10s %-8s %-15s %-12s %11.4f %11.4f %7d\n", c.baseName,
            qPrintable(controls.formatList->currentText()), c.folderSettled ? "settled" : "just changed",
            form.windowTitle().startsWith(u'W') ? "warning" : "source", f.medianMs, f.worstMs, f.ticks);
    }
    return 0;
}
