// Loading a list file and showing the window, for lists of 1, 10,000 and 100,000 lines, each size in
// a fresh process so that its peak memory is its own. Prints the figures side by side.
#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <sys/resource.h>

namespace {

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that never falls, so a second list
// measured in the same process would still show the first one's peak.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/** Runs in the child: start-up on the list, then the window shown and painted once. */
int measureOne(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Taken once Qt is up but before the platform and the window exist, so the difference from the
    // last reading is what they and the list added.
    const long rssBefore = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    batchconv::LinuxPlatform platform({QString::fromLocal8Bit(argv[2])});
    batchconv::Form1 form(platform);
    form.start(batchconv::startup::computeStartup(platform));
    form.show();
    // show() only asks for the window; it can be painted once the window system has exposed it.
    // Events are handled in slices of at most 10 ms until then.
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Unlike update(), repaint() paints before it returns, so the time read next includes a full
    // paint.
    form.repaint();
    const qint64 ms = timer.elapsed();
    // runChild splits this line at its spaces and expects exactly these three fields in this
    // order.
    std::printf("%lld %ld %ld\n", static_cast<long long>(ms), rssBefore, peakRssKb());
    return 0;
}

struct Figures
{
    double ms = 0;
    double peakMb = 0;
    double growthMb = 0;
};

// Starts this program again with --one, three times, and keeps the fastest run with the memory
// figures of that same run. The start value of 1e9 ms lets the first valid run win.
Figures runChild(const QString &self, const QString &listPath)
{
    Figures best{1e9, 0, 0};
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start(self, {QStringLiteral("--one"), listPath});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        // A child that ended without printing its line yields a single empty field; that round is
        // left out.
        if (fields.size() != 3)
            continue;
        const double ms = fields[0].toDouble();
        if (ms < best.ms)
            best = {ms, fields[2].toDouble() / 1024.0,
                    (fields[2].toDouble() - fields[1].toDouble()) / 1024.0};
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    // The child's branch comes before the application object below, because measureOne makes a
    // QApplication of its own and a process may hold only one.
    if (argc == 3 && QByteArray(argv[1]) == "--one")
        return measureOne(argc, argv);

    // The children inherit this, so their windows need no display. The parent shows no window and
    // makes do with QCoreApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics"));
    QDir().mkpath(pics);
    constexpr int distinctFiles = 100;
    for (int i = 0; i < distinctFiles; ++i) {
        QFile file(pics + QStringLiteral("/picture %1.jpg").arg(i));
        file.open(QIODevice::WriteOnly);
    }

    const int sizes[] = {1, 10000, 100000};
    Figures figures[3];
    for (int s = 0; s < 3; ++s) {
        const QString listPath = dir.filePath(QStringLiteral("cmd%1.tmp").arg(sizes[s]));
        QFile list(listPath);
        list.open(QIODevice::WriteOnly);
        for (int line = 0; line < sizes[s]; ++line)
            list.write((pics + QStringLiteral("/picture %1.jpg\r\n").arg(line % distinctFiles)).toUtf8());
        // Closing flushes what is still buffered; the child must find the complete list.
        list.close();
        figures[s] = runChild(QCoreApplication::applicationFilePath(), listPath);
    }

    std::printf("List loading and first display (best of 3, fresh process each)\n");
    std::printf("%-10s %12s %14s %12s %14s %10s\n", "lines", "time ms", "over 1 line", "limit", "peak RSS MB",
                "growth MB");
    const double limits[] = {0, 1000, 5000};
    for (int s = 0; s < 3; ++s) {
        // The one-line list stands for the fixed cost of start-up, and the limits apply to the
        // time beyond it: 1100 ms against 300 ms is 800, within the 1000 for 10,000 lines.
        const double over = figures[s].ms - figures[0].ms;
        std::printf("%-10d %12.0f %14.0f %12s %14.1f %10.1f\n", sizes[s], figures[s].ms, over,
                    s == 0 ? "-" : (over <= limits[s] ? (s == 1 ? "<=1000 ok" : "<=5000 ok") : "EXCEEDED"),
                    figures[s].peakMb, figures[s].peakMb - figures[0].peakMb);
    }
    // Peak memory beyond the one-line list's, in MB, spread over the lines below: 5 MB over 10,000
    // lines is about 524 bytes each.
    const double per10k = (figures[1].peakMb - figures[0].peakMb);
    const double per100k = (figures[2].peakMb - figures[0].peakMb);
    std::printf("memory per line: %.0f bytes at 10,000 lines, %.0f bytes at 100,000 lines\n",
                per10k * 1024 * 1024 / 10000, per100k * 1024 * 1024 / 100000);
    return 0;
}
