// Converts two batches to PNG through the run engine with the real converter, one converter at a time
// against the default number at once (BATCHCONV_JOBS, or the cores), and prints them side by side:
// 16 photos of 12 megapixels, and 200 small pictures of 160 x 120.
//
// bench_batch [--rounds N]   each figure is the best of N rounds (default 1)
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

// The three paths are string literals supplied as macros by the build, so the program runs from
// any working directory.
const QString converter = QStringLiteral(BENCH_CONVERTER);
const QString pictureMaker = QStringLiteral(BENCH_PICTURE_MAKER);
const QString picturesFolder = QStringLiteral(BENCH_PICTURES_FOLDER);

/** A batch: JPEG pictures of one size. */
struct PictureSet
{
    QString name; ///< also the prefix of its file names
    int count = 0;
    int width = 0;
    int height = 0;
};

/** The set's pictures, made unless they are there already; empty when they could not be made. */
QStringList picturesOf(const PictureSet &set)
{
    // The argument order is the maker's own: folder, prefix, count, width, height.
    // QProcess::execute waits for the maker to end and returns a negative value when it cannot
    // start or crashes, so the test for nonzero covers those cases too.
    const int status =
        QProcess::execute(pictureMaker, {picturesFolder, set.name, QString::number(set.count),
                                         QString::number(set.width), QString::number(set.height)});
    if (status != 0)
        return {};
    QStringList paths;
    // These names must match the maker's "-%03d.jpg" pattern, since the paths are built here and
    // not read from the folder. For the set "small" and i = 7 the path ends in small-007.jpg.
    for (int i = 0; i < set.count; ++i)
        paths << QDir(picturesFolder)
                     .filePath(QStringLiteral("%1-%2.jpg").arg(set.name).arg(i, 3, 10, QChar(u'0')));
    return paths;
}

// One line of the printed table: a batch with its best timing for each of the two ways of running
// it.
struct Row
{
    QString what;
    int count = 0;
    EngineTiming oneAtATime;
    EngineTiming atOnce;
};

// Replaces the best only when the round was strictly faster by wall time, so the starting value
// must hold a wallSeconds above any real run. The whole timing is copied, so the CPU figures
// belong to the round with the best wall time and are not minima of their own.
void keepBest(EngineTiming &best, const EngineTiming &round)
{
    if (round.wallSeconds < best.wallSeconds)
        best = round;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!QFile::exists(converter)) {
        std::fprintf(stderr, "bench_batch: %s is missing; build i_view32.exe first\n", qPrintable(converter));
        return 1;
    }
    const int rounds = numberOption(app.arguments(), QStringLiteral("--rounds"), 1);
    const int defaultConverters = readProgramEnvironment().convertersAtOnce;
    LinuxPlatform platform({});

    const QList<PictureSet> sets{{QStringLiteral("photo"), 16, 4000, 3000},
                                 {QStringLiteral("small"), 200, 160, 120}};
    QList<Row> rows;
    for (const PictureSet &set : sets) {
        const QStringList pictures = picturesOf(set);
        if (pictures.isEmpty())
            return 1;
        RunSettings settings;
        settings.extension = QStringLiteral("png");
        // Every round converts the same jobs to the same destinations, so later runs meet the
        // files of earlier ones.
        settings.overwrite = true;
        settings.converterPath = converter;
        QList<Job> jobs;
        for (const QString &picture : pictures)
            jobs << listEntryJob(picture, settings);

        Row row{QStringLiteral("%1 JPEG %2 x %3 -> PNG").arg(set.count).arg(set.width).arg(set.height),
                set.count,
                {},
                {}};
        // Both ways run within each round, so a slow drift in the machine's load touches both
        // columns.
        for (int round = 0; round < rounds; ++round) {
            EngineTiming timing;
            settings.converters = 1;
            if (!runThroughEngine(platform, jobs, settings, timing, "bench_batch"))
                return 1;
            keepBest(row.oneAtATime, timing);
            // Only the number of converters changes between the two runs; jobs and the other
            // settings stay as they are. The first timing has already been copied by keepBest, so
            // the variable can be reused.
            settings.converters = defaultConverters;
            if (!runThroughEngine(platform, jobs, settings, timing, "bench_batch"))
                return 1;
            keepBest(row.atOnce, timing);
        }
        rows << row;
    }

    std::printf("Batches through the run engine and i_view32.exe, %d core(s) here, best of %d round(s)\n",
                QThread::idealThreadCount(), rounds);
    const QString atOnce = QStringLiteral("%1 at once").arg(defaultConverters);
    std::printf("  %-28s %11s %11s %6s | %-23s | %s\n", "batch", "1 at a time", qPrintable(atOnce), "ratio",
                "converters' CPU 1 / N", "front end's CPU, N at once");
    for (const Row &row : rows) {
        // A ratio below 1 means that running several at once was faster: 6 s against 10 s gives
        // 0.60. A front end using 0.2 s of CPU during a 4 s run over 200 pictures shows as 5.0 %
        // of a core and 1.00 ms/picture.
        std::printf("  %-28s %9.2f s %9.2f s %6.2f | %9.2f s %9.2f s | %5.1f %% of a core, %.2f ms/picture\n",
                    qPrintable(row.what), row.oneAtATime.wallSeconds, row.atOnce.wallSeconds,
                    row.atOnce.wallSeconds / row.oneAtATime.wallSeconds, row.oneAtATime.convertersCpuSeconds,
                    row.atOnce.convertersCpuSeconds,
                    100 * row.atOnce.frontEndCpuSeconds / row.atOnce.wallSeconds,
                    1000 * row.atOnce.frontEndCpuSeconds / row.count);
    }
    std::printf("  ratio: wall time with %d at once / one at a time (goal <= 0.60 on 2 cores)\n",
                defaultConverters);
    // The goal is printed for the reader to compare; missing it does not change the exit status.
    return 0;
}
