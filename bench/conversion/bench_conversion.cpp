// Compares the conversion run's waiting and per-entry cost with the plain alternatives:
//  1. front-end CPU while one converter sleeps 3 s: the window's event-driven wait against a loop
//     that queries the process and dispatches events without pausing;
//  2. wall time per entry over 300 entries with a converter that only writes its destination: the
//     whole list run through the window (one converter at a time, and as many as it runs by default),
//     the process runner alone, and a plain start-and-wait loop.
#include "conversion/commandline.h"
#include "converters/processrunner.h"
#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>

using namespace batchconv;

namespace {

const QString standInConverter = QStringLiteral(STANDIN_CONVERTER_PATH);
constexpr int sleepMs = 3000;
constexpr int entryCount = 300;
constexpr int rounds = 3;
constexpr int runTimeoutMs = 30000;

/** The Linux platform with the program folder where the job put the converter (its beep is silent). */
class BenchPlatform : public LinuxPlatform
{
public:
    BenchPlatform(QStringList arguments, QString programFolder)
        : LinuxPlatform(std::move(arguments)), m_programFolder(std::move(programFolder))
    {
    }
    QString programFolder() const override { return m_programFolder; }

private:
    QString m_programFolder;
};

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

Cost measure(const std::function<void()> &work)
{
    QElapsedTimer clock;
    const double cpuBefore = cpuSeconds();
    clock.start();
    work();
    return {double(clock.nsecsElapsed()) / 1e6, (cpuSeconds() - cpuBefore) * 1000};
}

/** A job folder: the converter beside a program, pictures, and a list file naming them. */
struct JobFolder
{
    explicit JobFolder(int pictures)
    {
        QFile::link(standInConverter, programFolder() + u'/' + conversion::converterFileName);
        QByteArray list;
        for (int i = 0; i < pictures; ++i) {
            const QString path = dir.filePath(QString("picture%1.bmp").arg(i));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("picture");
            sources << path;
            list += QFile::encodeName(path) + '\n';
        }
        QFile file(listPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(list);
    }

    QString programFolder() const { return dir.path(); }
    QString listPath() const { return dir.filePath("cmd0001.tmp"); }

    /** Removes what the last run wrote, so that the next one converts every entry again. */
    void removeOutputs() const
    {
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            QFile::remove(dir.filePath(name));
    }

    QTemporaryDir dir;
    QStringList sources;
};

/** Whether every window run so far ended; after one that did not, no further one is tried. */
bool windowRunsEnd = true;

/**
 * The whole run as a user starts it: the window on the list, a click on the convert button, until the
 * window closes. Nothing when it does not close in time.
 */
std::optional<Cost> windowRun(const JobFolder &job)
{
    if (!windowRunsEnd)
        return std::nullopt;
    BenchPlatform platform({job.listPath()}, job.programFolder());
    Form1 form(platform);
    form.start(startup::computeStartup(platform));
    form.show();
    QCoreApplication::processEvents();
    QEventLoop untilClosed;
    bool closed = false;
    QObject::connect(&form, &Form1::unloaded, &untilClosed, [&] {
        closed = true;
        untilClosed.quit();
    });
    QTimer::singleShot(runTimeoutMs, &untilClosed, &QEventLoop::quit);
    const Cost cost = measure([&] {
        form.controls().convertButton->click();
        if (!closed)
            untilClosed.exec();
    });
    job.removeOutputs();
    if (!closed) {
        windowRunsEnd = false;
        return std::nullopt;
    }
    return cost;
}

QStringList argumentsFor(const QString &source)
{
    return {source, QStringLiteral("/convert=") + source + QStringLiteral(".jpg")};
}

/** One run of the process runner, waited for in an event loop of its own as the window's run is. */
void runAlone(const QString &source)
{
    converters::ProcessRun run(standInConverter, argumentsFor(source));
    QEventLoop untilEnded;
    // ended() comes from the event loop, never from inside start().
    QObject::connect(&run, &converters::ProcessRun::ended, &untilEnded, &QEventLoop::quit);
    run.start();
    untilEnded.exec();
}

void printLine(const char *what, const std::optional<Cost> &measured, double perEntryOf = 0)
{
    if (!measured) {
        std::printf("  %-44s did not end within %d ms\n", what, runTimeoutMs);
        return;
    }
    const Cost &cost = *measured;
    if (perEntryOf > 0)
        std::printf("  %-44s %8.0f ms wall %8.3f ms/entry %8.0f ms CPU\n", what, cost.wallMs,
                    cost.wallMs / perEntryOf, cost.cpuMs);
    else
        std::printf("  %-44s %8.0f ms wall %8.0f ms CPU = %5.1f %% of one core\n", what, cost.wallMs,
                    cost.cpuMs, 100 * cost.cpuMs / cost.wallMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    std::printf("Front-end CPU while the converter sleeps %d ms\n", sleepMs);
    // One converter at a time, as the plain loops below run them.
    qputenv("BATCHCONV_JOBS", "1");
    qputenv("BENCH_CONVERTER_SLEEP_MS", QByteArray::number(sleepMs));
    const JobFolder one(1);
    const std::optional<Cost> waiting = windowRun(one);
    const Cost polling = measure([&one] {
        QProcess process;
        process.start(standInConverter, argumentsFor(one.sources[0]));
        while (process.state() != QProcess::NotRunning)
            QCoreApplication::processEvents();
    });
    printLine("window run, event-driven wait", waiting);
    printLine("query-and-dispatch loop without pause", polling);

    std::printf(
        "\nTime per entry, %d entries, a converter that only writes (best of %d interleaved rounds)\n",
        entryCount, rounds);
    qunsetenv("BENCH_CONVERTER_SLEEP_MS");
    const JobFolder many(entryCount);
    std::optional<Cost> plain, runner, list, parallelList;
    const auto keepBest = [](std::optional<Cost> &best, const std::optional<Cost> &round) {
        if (round && (!best || round->wallMs < best->wallMs))
            best = round;
    };
    for (int round = 0; round < rounds; ++round) {
        keepBest(plain, measure([&many] {
                     for (const QString &source : many.sources) {
                         QProcess process;
                         process.start(standInConverter, argumentsFor(source));
                         process.waitForFinished(-1);
                     }
                 }));
        keepBest(runner, measure([&many] {
                     for (const QString &source : many.sources)
                         runAlone(source);
                 }));
        many.removeOutputs();
        keepBest(list, windowRun(many));
        qunsetenv("BATCHCONV_JOBS");
        keepBest(parallelList, windowRun(many));
        qputenv("BATCHCONV_JOBS", "1");
    }
    printLine("plain loop: QProcess start + waitForFinished", plain, entryCount);
    printLine("process runner alone", runner, entryCount);
    printLine("window list run, one converter at a time", list, entryCount);
    printLine("window list run, default converters at once", parallelList, entryCount);
    if (list)
        std::printf("  added by the window run: %.3f ms/entry wall, %.3f ms/entry CPU\n",
                    (list->wallMs - plain->wallMs) / entryCount, (list->cpuMs - plain->cpuMs) / entryCount);
    return windowRunsEnd ? 0 : 1;
}
