// Converts two batches to PNG through the run engine with the real converter, one converter at a time
// against the default number at once (BATCHCONV_JOBS, or the cores), and prints them side by side:
// 16 photos of 12 megapixels, and 200 small pictures of 160 x 120.
//
// bench_batch [--rounds N]   each figure is the best of N rounds (default 1)
#include "conversion/runengine.h"
#include "conversion/runreport.h"
#include "platform/platform_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace batchconv;
using namespace batchconv::conversion;

namespace {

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
    const int status =
        QProcess::execute(pictureMaker, {picturesFolder, set.name, QString::number(set.count),
                                         QString::number(set.width), QString::number(set.height)});
    if (status != 0)
        return {};
    QStringList paths;
    for (int i = 0; i < set.count; ++i)
        paths << QDir(picturesFolder)
                     .filePath(QStringLiteral("%1-%2.jpg").arg(set.name).arg(i, 3, 10, QChar(u'0')));
    return paths;
}

struct Timing
{
    double wallSeconds = 0;
    double frontEndCpuSeconds = 0;   ///< this process alone
    double convertersCpuSeconds = 0; ///< its converters together
};

double cpuSeconds(int who)
{
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/** One run of the whole batch; false when any job did not convert. */
bool convert(Platform &platform, const QList<Job> &jobs, const RunSettings &settings, Timing &timing)
{
    RunEngine engine(platform);
    RunReport report;
    qsizetype finished = 0;
    QObject::connect(&engine, &RunEngine::jobFinished, &engine, [&](int index, const JobResult &result) {
        report.add(jobs.at(index).source, result, index);
        ++finished;
    });
    QEventLoop loop;
    QObject::connect(&engine, &RunEngine::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    const double ownBefore = cpuSeconds(RUSAGE_SELF);
    const double convertersBefore = cpuSeconds(RUSAGE_CHILDREN);
    clock.start();
    engine.start(jobs, settings);
    loop.exec();
    timing = {double(clock.nsecsElapsed()) / 1e9, cpuSeconds(RUSAGE_SELF) - ownBefore,
              cpuSeconds(RUSAGE_CHILDREN) - convertersBefore};

    for (const RunReport::Line &line : report.lines())
        std::fprintf(stderr, "bench_batch: %s: %s\n", qPrintable(line.entry), qPrintable(line.reason));
    for (const Job &job : jobs)
        QFile::remove(job.destination); // each run writes its own
    return finished == jobs.size() && !report.hasFailures();
}

struct Row
{
    QString what;
    int count = 0;
    Timing oneAtATime{1e300, 0};
    Timing atOnce{1e300, 0};
};

void keepBest(Timing &best, const Timing &round)
{
    if (round.wallSeconds < best.wallSeconds)
        best = round;
}

int roundsFrom(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--rounds"));
    return at >= 0 ? std::max(1, arguments.value(at + 1).toInt()) : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!QFile::exists(converter)) {
        std::fprintf(stderr, "bench_batch: %s is missing; build i_view32.exe first\n", qPrintable(converter));
        return 1;
    }
    const int rounds = roundsFrom(app.arguments());
    const int defaultConverters = convertersAtOnce();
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
        settings.overwrite = true;
        settings.converterPath = converter;
        QList<Job> jobs;
        for (const QString &picture : pictures)
            jobs << listEntryJob(picture, settings);

        Row row{QStringLiteral("%1 JPEG %2 x %3 -> PNG").arg(set.count).arg(set.width).arg(set.height),
                set.count};
        for (int round = 0; round < rounds; ++round) {
            Timing timing;
            settings.converters = 1;
            if (!convert(platform, jobs, settings, timing))
                return 1;
            keepBest(row.oneAtATime, timing);
            settings.converters = defaultConverters;
            if (!convert(platform, jobs, settings, timing))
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
        std::printf("  %-28s %9.2f s %9.2f s %6.2f | %9.2f s %9.2f s | %5.1f %% of a core, %.2f ms/picture\n",
                    qPrintable(row.what), row.oneAtATime.wallSeconds, row.atOnce.wallSeconds,
                    row.atOnce.wallSeconds / row.oneAtATime.wallSeconds, row.oneAtATime.convertersCpuSeconds,
                    row.atOnce.convertersCpuSeconds,
                    100 * row.atOnce.frontEndCpuSeconds / row.atOnce.wallSeconds,
                    1000 * row.atOnce.frontEndCpuSeconds / row.count);
    }
    std::printf("  ratio: wall time with %d at once / one at a time (goal <= 0.60 on 2 cores)\n",
                defaultConverters);
    return 0;
}
