// Converts 200 small pictures (160 x 120 JPEG -> PNG) through the run engine and the real converter, with a
// run of its own per picture against converters that stay up, one converter and the default number at once,
// and prints them side by side with the front end's own CPU per entry.
//
// bench_served [--rounds N]   each figure is the best of N rounds (default 3)
#include "conversion/runengine.h"
#include "enginerun.h"
#include "platform/environment.h"
#include "platform/platform_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace batchconv;
using namespace batchconv::conversion;
using namespace batchconv::bench;

namespace {

const QString converter = QStringLiteral(BENCH_CONVERTER);
const QString pictureMaker = QStringLiteral(BENCH_PICTURE_MAKER);
const QString picturesFolder = QStringLiteral(BENCH_PICTURES_FOLDER);
constexpr int pictureCount = 200;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!QFile::exists(converter)) {
        std::fprintf(stderr, "bench_served: %s is missing; build i_view32.exe first\n",
                     qPrintable(converter));
        return 1;
    }
    // An absent option gives 3 rounds, and a value that is no number or below 1 gives 1, so the
    // loop below runs at least once and fills both timings of each row.
    const int rounds = numberOption(app.arguments(), QStringLiteral("--rounds"), 3);
    // The jobs below read served-000.jpg to served-199.jpg from this folder, so a picture maker
    // that cannot start or exits with anything but 0 ends the benchmark before anything is timed.
    if (QProcess::execute(pictureMaker,
                          {picturesFolder, QStringLiteral("served"), QString::number(pictureCount),
                           QStringLiteral("160"), QStringLiteral("120")}) != 0)
        return 1;
    RunSettings settings;
    settings.extension = QStringLiteral("png");
    settings.overwrite = true;
    settings.converterPath = converter;
    QList<Job> jobs;
    // The number is padded with zeros to three digits: i = 7 names served-007.jpg. The list is
    // built once and serves each measurement, since only settings.converters changes afterwards.
    for (int i = 0; i < pictureCount; ++i)
        jobs << listEntryJob(
            QDir(picturesFolder).filePath(QStringLiteral("served-%1.jpg").arg(i, 3, 10, QChar(u'0'))),
            settings);
    LinuxPlatform platform({});

    // Read once, before the loop below starts to change this process's environment.
    const int defaultConverters = readProgramEnvironment().convertersAtOnce;
    struct Row
    {
        int converters;
        EngineTiming ownRuns;
        EngineTiming served;
    };
    // An empty EngineTiming starts with a wall time of 1e300 seconds, so the first real timing
    // replaces it without a special case.
    QList<Row> rows{{1, {}, {}}};
    // With a default of 1 a second row would only measure the first one again.
    if (defaultConverters > 1)
        rows.append({defaultConverters, {}, {}});
    // Rounds form the outer loop, so the repeats of one figure lie apart in time, and a short load
    // on the machine spoils one of them rather than all.
    for (int round = 0; round < rounds; ++round) {
        for (Row &row : rows) {
            settings.converters = row.converters;
            for (const bool served : {false, true}) {
                // Set before runThroughEngine creates its engine. The variable belongs to the
                // whole process and keeps its value until the next pass sets it again.
                qputenv("BATCHCONV_CONVERTER_SERVED", served ? "1" : "0");
                EngineTiming timing;
                if (!runThroughEngine(platform, jobs, settings, timing, "bench_served"))
                    return 1;
                EngineTiming &best = served ? row.served : row.ownRuns;
                // The whole timing is taken over with the shortest wall time, so the CPU figures
                // printed belong to that same run and are not minima of their own.
                if (timing.wallSeconds < best.wallSeconds)
                    best = timing;
            }
        }
    }

    std::printf(
        "%d JPEG 160 x 120 -> PNG through the run engine and i_view32.exe, %d core(s) here, best of %d "
        "round(s)\n",
        pictureCount, QThread::idealThreadCount(), rounds);
    std::printf("  %-10s %-23s %-23s %5s | %-21s | %s\n", "converters", "a run per picture", "served",
                "ratio", "converters' CPU", "front end's CPU per entry (runs / served)");
    for (const Row &row : rows) {
        // Seconds become milliseconds per picture: 2 s for 200 pictures is 1000 * 2 / 200 = 10 ms.
        // With 1 s served against 2 s for separate runs the ratio is 0.50, so below 1 means served
        // is faster.
        std::printf("  %-10d %7.2f s %6.2f ms/pic %7.2f s %6.2f ms/pic %7.2f | %7.2f s %7.2f s   | %.3f ms / "
                    "%.3f ms\n",
                    row.converters, row.ownRuns.wallSeconds, 1000 * row.ownRuns.wallSeconds / pictureCount,
                    row.served.wallSeconds, 1000 * row.served.wallSeconds / pictureCount,
                    row.served.wallSeconds / row.ownRuns.wallSeconds, row.ownRuns.convertersCpuSeconds,
                    row.served.convertersCpuSeconds, 1000 * row.ownRuns.frontEndCpuSeconds / pictureCount,
                    1000 * row.served.frontEndCpuSeconds / pictureCount);
    }
    std::printf("  ratio: wall time served / a run per picture\n");
    return 0;
}
