// Compares the conversion run's waiting and per-entry cost with the plain alternatives:
//  1. front-end CPU while one converter sleeps 3 s: the window's event-driven wait against a loop
//     that queries the process and dispatches events without pausing;
//  2. wall time per entry over 300 entries with a converter that does nothing: the whole list run
//     through the window, the process runner alone, and a plain start-and-wait loop.
#include "conversion/commandline.h"
#include "conversion/processrunner.h"
#include "convertertestbed.h"
#include "startup/startup.h"
#include "window/form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace batchconv;

namespace {

const QString fakeConverter = QStringLiteral(FAKECONVERTER_PATH);
constexpr int sleepMs = 3000;
constexpr int entryCount = 300;
constexpr int rounds = 3;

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
        QFile::link(fakeConverter, programFolder() + u'/' + conversion::converterFileName);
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

    QTemporaryDir dir;
    QStringList sources;
};

/** The whole run as a user starts it: the window on the list, a click on Command1. */
Cost windowRun(const JobFolder &job)
{
    test::ConverterPlatform platform({job.listPath()}, job.programFolder());
    Form1 form(platform);
    runStartup(form);
    form.show();
    QCoreApplication::processEvents();
    return measure([&form] { form.Command1->click(); });
}

QStringList argumentsFor(const QString &source)
{
    return {source, QStringLiteral("/convert=") + source + QStringLiteral(".jpg")};
}

void printLine(const char *what, const Cost &cost, double perEntryOf = 0)
{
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
    qputenv("FAKECONV_SCRIPT", QByteArray("sleep=") + QByteArray::number(sleepMs) + " nothing");
    const JobFolder one(1);
    const Cost waiting = windowRun(one);
    const Cost polling = measure([&one] {
        QProcess process;
        process.start(fakeConverter, argumentsFor(one.sources[0]));
        while (process.state() != QProcess::NotRunning)
            QCoreApplication::processEvents();
    });
    printLine("window run, event-driven wait", waiting);
    printLine("query-and-dispatch loop without pause", polling);

    std::printf(
        "\nTime per entry, %d entries, a converter that does nothing (best of %d interleaved rounds)\n",
        entryCount, rounds);
    qputenv("FAKECONV_SCRIPT", "nothing");
    const JobFolder many(entryCount);
    Cost plain{1e300, 0}, runner{1e300, 0}, list{1e300, 0};
    const auto keepBest = [](Cost &best, const Cost &round) {
        if (round.wallMs < best.wallMs)
            best = round;
    };
    for (int round = 0; round < rounds; ++round) {
        keepBest(plain, measure([&many] {
                     for (const QString &source : many.sources) {
                         QProcess process;
                         process.start(fakeConverter, argumentsFor(source));
                         process.waitForFinished(-1);
                     }
                 }));
        keepBest(runner, measure([&many] {
                     for (const QString &source : many.sources)
                         conversion::runAndWait(fakeConverter, argumentsFor(source));
                 }));
        keepBest(list, windowRun(many));
    }
    printLine("plain loop: QProcess start + waitForFinished", plain, entryCount);
    printLine("process runner alone", runner, entryCount);
    printLine("window list run", list, entryCount);
    std::printf("  added by the window run: %.3f ms/entry wall, %.3f ms/entry CPU\n",
                (list.wallMs - plain.wallMs) / entryCount, (list.cpuMs - plain.cpuMs) / entryCount);
    return 0;
}
