// batchconv against the tools a Linux user would otherwise convert a batch with, on one machine, side by
// side: ImageMagick's mogrify and GraphicsMagick's gm mogrify, each converting the whole batch in one
// process. batchconv runs as its window runs a list: the run engine with the window's defaults (quality 85,
// one converter per core, converters that stay up), and again with a converter run per picture. Each figure
// is the median of interleaved rounds, its ratio taken against the peer its goal names (or the fastest); the
// machine's load is printed before and after. Then the bytes each writes at the same settings, and
// batchconv's peak converter memory, with and without the HEIC batch.
//
// bench_peers [--rounds N] [--photos N] [--only TEXT]   bench/peers/run installs the peers and runs it;
//     --only keeps the batches whose picture folder holds TEXT (small, screens, photos, heic)
// bench_peers --memory-pass ...   the first pass alone, printing the converters' peak memory in KB (run by
//     the benchmark itself)
#include "conversion/runengine.h"
#include "enginerun.h"
#include "platform/environment.h"
#include "platform/platform_linux.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>

using namespace batchconv;
using namespace batchconv::conversion;
using namespace batchconv::bench;

namespace {

const QString converter = QStringLiteral(BENCH_CONVERTER);
const QString pictureTool = QStringLiteral(BENCH_PICTURE_TOOL);
const QString picturesFolder = QStringLiteral(BENCH_PICTURES_FOLDER);

struct Batch
{
    QString what;
    QString folder; ///< under the pictures folder
    QString target;
    QStringList peers; ///< "mogrify", "gm"
    QString goal;      ///< batchconv's time over the yardstick's
    QStringList files;
    QString yardstick =
        QStringLiteral("fastest"); ///< the peer the goal names: "mogrify", "gm" or the fastest
};

struct Tools
{
    QString mogrify;
    QString gm;
    QString convert;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString loadNow()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

/** Runs a program to its end, in folder when one is given; its wall time in seconds, or -1 when it failed. */
double timed(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

/**
 * The batch through the run engine as the window runs it, with converters that stay up or with a converter
 * run per picture; its wall time, or -1 when an entry failed.
 */
double viaEngine(Platform &platform, const Batch &batch, bool served)
{
    qputenv("BATCHCONV_CONVERTER_SERVED", served ? "1" : "0");
    RunSettings settings;
    settings.extension = batch.target;
    if (batch.target == QStringLiteral("jpg"))
        settings.quality = 85;
    settings.overwrite = true;
    settings.converterPath = converter;
    settings.converters = readProgramEnvironment().convertersAtOnce;
    QList<Job> jobs;
    for (const QString &file : batch.files)
        jobs << listEntryJob(file, settings);
    EngineTiming timing;
    return runThroughEngine(platform, jobs, settings, timing, "bench_peers") ? timing.wallSeconds : -1;
}

/** The batch through a peer that converts it in one process into a folder of its own; -1 when it failed. */
double viaPeer(const Tools &tools, const QString &peer, const Batch &batch)
{
    QTemporaryDir out;
    QStringList options{QStringLiteral("-format"), batch.target};
    if (batch.target == QStringLiteral("jpg"))
        options << QStringLiteral("-quality") << QStringLiteral("85");
    if (peer == QStringLiteral("mogrify") && !tools.mogrify.isEmpty())
        return timed(tools.mogrify, QStringList{QStringLiteral("-path"), out.path()} + options + batch.files);
    if (peer == QStringLiteral("gm") && !tools.gm.isEmpty()) {
        // gm puts each input's path, as given, under the output folder: it is given bare names in their
        // folder.
        QStringList names;
        for (const QString &file : batch.files)
            names << QFileInfo(file).fileName();
        return timed(tools.gm,
                     QStringList{QStringLiteral("mogrify"), QStringLiteral("-output-directory"), out.path()} +
                         options + names,
                     QFileInfo(batch.files.value(0)).path());
    }
    return -1;
}

QString seconds(double value)
{
    return value < 0 ? QStringLiteral("failed") : QString::asprintf("%.2f s", value);
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

double psnr(const QString &reference, const QString &other)
{
    QProcess process;
    process.start(pictureTool, {QStringLiteral("psnr"), reference, other});
    process.waitForFinished(-1);
    bool ok = false;
    const double value = process.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? value : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = numberOption(app.arguments(), QStringLiteral("--rounds"), 3);
    const int photos = numberOption(app.arguments(), QStringLiteral("--photos"), 8);
    // The first pass runs in a process of its own, whose only children are batchconv's converters.
    const bool memoryPass = app.arguments().contains(QStringLiteral("--memory-pass"));
    if (!memoryPass && QProcess::execute(pictureTool, {QStringLiteral("make"), picturesFolder,
                                                       QString::number(photos)}) != 0)
        return 1;
    const Tools tools{QStandardPaths::findExecutable(QStringLiteral("mogrify")),
                      QStandardPaths::findExecutable(QStringLiteral("gm")),
                      QStandardPaths::findExecutable(QStringLiteral("convert"))};
    LinuxPlatform platform({});

    const QString both = QStringLiteral("mogrify gm");
    QList<Batch> batches{
        {"200 x 160x120 PNG -> JPEG", "small-png", "jpg", both.split(u' '), "<= 1.0", {}, "mogrify"},
        {"200 x 160x120 JPEG -> PNG", "small-jpg", "png", both.split(u' '), "<= 0.5", {}},
        {"50 x 1920x1080 screens PNG -> JPEG", "screens", "jpg", both.split(u' '), "<= 0.7", {}, "gm"},
        {QStringLiteral("%1 x 12 MP JPEG -> PNG").arg(photos),
         "photos-jpg",
         "png",
         both.split(u' '),
         "<= 0.3",
         {},
         "mogrify"},
        {QStringLiteral("%1 x 12 MP PNG -> JPEG").arg(photos),
         "photos-png",
         "jpg",
         both.split(u' '),
         "<= 0.7",
         {}},
        {QStringLiteral("%1 x 12 MP HEIC -> JPEG").arg(photos),
         "photos-heic",
         "jpg",
         both.split(u' '),
         "<= 0.7",
         {}},
    };
    const qsizetype only = app.arguments().indexOf(QStringLiteral("--only"));
    if (only > 0 && only + 1 < app.arguments().size()) {
        const QString wanted = app.arguments().at(only + 1);
        batches.removeIf([&wanted](const Batch &batch) { return !batch.folder.contains(wanted); });
    }
    for (Batch &batch : batches) {
        const QDir folder(picturesFolder + u'/' + batch.folder);
        // Only the sources: an interrupted run may have left its outputs beside them.
        const QString sources = QStringLiteral("*.") + (batch.folder == QStringLiteral("screens")
                                                            ? QStringLiteral("png")
                                                            : batch.folder.section(u'-', 1));
        for (const QString &name : folder.entryList({sources}, QDir::Files, QDir::Name))
            batch.files << folder.filePath(name);
    }

    const QString loadBefore = loadNow();
    // A first pass of batchconv alone: it warms the file cache, and its process' children are batchconv's
    // converters alone, so their peak memory is theirs. The peak is a running maximum: read before the HEIC
    // batch, which goes through the companion's HEIF decoder, it is every other batch's.
    if (memoryPass) {
        const auto childrenPeakKb = [] {
            rusage usage{};
            ::getrusage(RUSAGE_CHILDREN, &usage);
            return usage.ru_maxrss;
        };
        long peakWithoutHeicKb = -1;
        for (const Batch &batch : batches) {
            if (batch.folder == QStringLiteral("photos-heic"))
                peakWithoutHeicKb = childrenPeakKb();
            viaEngine(platform, batch, true);
        }
        std::printf("%ld %ld\n", childrenPeakKb(), peakWithoutHeicKb);
        return 0;
    }
    QProcess firstPass;
    firstPass.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1)
                                                                 << QStringLiteral("--memory-pass"));
    firstPass.waitForFinished(-1);
    const QStringList peaks = QString::fromLatin1(firstPass.readAllStandardOutput()).split(u' ');
    const long convertersPeakKb = peaks.value(0).trimmed().toLong();
    const long peakWithoutHeicKb = peaks.value(1).trimmed().toLong();

    std::map<QString, std::map<QString, std::vector<double>>> times; // batch -> tool -> rounds
    for (int round = 0; round < rounds; ++round)
        for (const Batch &batch : batches) {
            times[batch.what][QStringLiteral("batchconv")].push_back(viaEngine(platform, batch, true));
            times[batch.what][QStringLiteral("one run each")].push_back(viaEngine(platform, batch, false));
            for (const QString &peer : batch.peers)
                times[batch.what][peer].push_back(viaPeer(tools, peer, batch));
        }

    std::printf("batchconv against its peers, %d rounds interleaved, medians; load before %s, after %s\n",
                rounds, qPrintable(loadBefore), qPrintable(loadNow()));
    std::printf("  mogrify: %s\n  gm:      %s\n\n",
                qPrintable(tools.mogrify.isEmpty() ? "(not installed)" : tools.mogrify),
                qPrintable(tools.gm.isEmpty() ? "(not installed)" : tools.gm));
    std::printf("  %-36s %10s %13s %10s %10s %9s %8s\n", "batch", "batchconv", "one run each", "mogrify",
                "gm", "ratio", "goal, against");
    for (const Batch &batch : batches) {
        auto &row = times[batch.what];
        const double ours = median(row[QStringLiteral("batchconv")]);
        double yardstick = -1;
        for (const QString &peer : batch.peers) {
            const double t = median(row[peer]);
            if (t > 0 && (batch.yardstick == peer ||
                          (batch.yardstick == QStringLiteral("fastest") && (yardstick < 0 || t < yardstick))))
                yardstick = t;
        }
        const auto peerTime = [&](const char *peer) {
            return row.count(QString::fromLatin1(peer)) ? seconds(median(row[QString::fromLatin1(peer)]))
                                                        : QString("-");
        };
        std::printf("  %-36s %10s %13s %10s %10s %8.2fx %8s\n", qPrintable(batch.what),
                    qPrintable(seconds(ours)), qPrintable(peerTime("one run each")),
                    qPrintable(peerTime("mogrify")), qPrintable(peerTime("gm")),
                    ours > 0 && yardstick > 0 ? ours / yardstick : -1.0,
                    qPrintable(batch.goal + u' ' + batch.yardstick));
    }

    // Bytes at the same settings, from the first photo.
    QTemporaryDir out;
    const QString photoPng = picturesFolder + QStringLiteral("/photos-png/000.png");
    const QString photoJpg = picturesFolder + QStringLiteral("/photos-jpg/000.jpg");
    const QString ourJpeg = out.filePath(QStringLiteral("ours.jpg")),
                  gmJpeg = out.filePath(QStringLiteral("gm.jpg"));
    const QString ourPng = out.filePath(QStringLiteral("ours.png")),
                  imPng = out.filePath(QStringLiteral("im.png"));
    timed(converter, {photoPng, QStringLiteral("/jpgq=85"), QStringLiteral("/convert=") + ourJpeg});
    timed(converter, {photoJpg, QStringLiteral("/convert=") + ourPng});
    if (!tools.gm.isEmpty())
        timed(tools.gm, {QStringLiteral("convert"), photoPng, QStringLiteral("-quality"),
                         QStringLiteral("85"), gmJpeg});
    if (!tools.convert.isEmpty())
        timed(tools.convert, {photoJpg, imPng});
    std::printf("\n  %-36s %12s %12s %9s %8s\n", "bytes of one 12 MP photo", "batchconv", "peer", "ratio",
                "goal");
    const auto bytesRow = [](const char *what, const QString &ours, const QString &peer, const QString &extra,
                             const char *goal) {
        const qint64 a = sizeOf(ours), b = sizeOf(peer);
        std::printf("  %-36s %12lld %12lld %8.3fx %8s %s\n", what, static_cast<long long>(a),
                    static_cast<long long>(b), b > 0 ? double(a) / double(b) : -1.0, goal, qPrintable(extra));
    };
    bytesRow("PNG -> JPEG q85, vs gm", ourJpeg, gmJpeg,
             QString::asprintf("PSNR %.3f / %.3f dB", psnr(photoPng, ourJpeg), psnr(photoPng, gmJpeg)),
             "<= 1.0");
    bytesRow("JPEG -> PNG, vs ImageMagick", ourPng, imPng, {}, "<= 1.05");
    if (peakWithoutHeicKb > 0)
        std::printf("\n  batchconv's converters' peak memory: %.1f MB, %.1f MB without the HEIC batch (goal "
                    "<= 40 MB)\n",
                    convertersPeakKb / 1024.0, peakWithoutHeicKb / 1024.0);
    else
        std::printf("\n  batchconv's converters' peak memory: %.1f MB (goal <= 40 MB)\n",
                    convertersPeakKb / 1024.0);
    return 0;
}
