// batchconv against the tools a Linux user would otherwise convert a batch with, on one machine, side by
// side: ImageMagick's mogrify and GraphicsMagick's gm mogrify, each converting the whole batch in one
// process; ImageMagick's convert, the libvips command line and (for WebP) cwebp, each run once a picture, two
// at a time. batchconv runs as a user runs a list: its window opened on a list file (on the desktop, or off
// the screen without one), the target chosen, Overwrite on, the window's defaults otherwise (quality 85, one
// converter per core, converters that stay up), Convert clicked, until the window closes; Delete After off,
// then on (deleting for good, from a fresh copy of the batch each round). Each figure is the median of
// interleaved rounds, wall time and CPU time (user + system, which suffers less from a loaded machine); its
// ratio is taken against the fastest peer. The machine's load is printed before and after. Then the bytes
// each writes at the same settings with their PSNR against the source, and batchconv's peak converter memory.
//
// [BENCH_PEERS_CONVERTER=PATH] bench_peers [--rounds N] [--photos N] [--medium N] [--only TEXT]
//     [--peers NAME,NAME]
//     bench/peers/run installs the peers and runs it; --only keeps the batches whose name holds TEXT (small,
//     screens, photos, heic, medium); --peers keeps the named peers (mogrify, gm, convert, vips, cwebp).
//     Run it under `taskset -c 0,1` with BATCHCONV_JOBS=2 to measure a 2-core machine.
// bench_peers --memory-pass ...   the first pass alone, printing the converters' peak memory in KB (run by
//     the benchmark itself)
#include "conversion/runengine.h"
#include "enginerun.h"
#include "platform/environment.h"
#include "platform/platform_linux.h"
#include "startup/startup.h"
#include "window/controls.h"
#include "window/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace batchconv;
using namespace batchconv::conversion;
using namespace batchconv::bench;

namespace {

/** batchconv's converter, and the folder the window finds it in: this build's, or BENCH_PEERS_CONVERTER's to
 * measure another build of it against the same peers. */
const QString converter = qEnvironmentVariableIsEmpty("BENCH_PEERS_CONVERTER")
                              ? QStringLiteral(BENCH_CONVERTER)
                              : qEnvironmentVariable("BENCH_PEERS_CONVERTER");
const QString pictureTool = QStringLiteral(BENCH_PICTURE_TOOL);
const QString picturesFolder = QStringLiteral(BENCH_PICTURES_FOLDER);

constexpr int PeerParallel = 2; ///< the processes at once of a peer run once a picture
constexpr int BytesSample = 8;  ///< the pictures of each batch whose bytes and PSNR are compared

struct Batch
{
    QString what;
    QString folder; ///< under the pictures folder
    QString source; ///< the sources' extension
    QString target;
    int count = 0; ///< the pictures it takes from the folder, in name order
    QStringList files;
};

/** A median of rounds: wall and CPU seconds; negative when a round failed. */
struct Timing
{
    double wall = -1;
    double cpu = -1;
};

double median(std::vector<double> values)
{
    if (values.empty() || std::any_of(values.begin(), values.end(), [](double v) { return v < 0; }))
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

/** Runs one program to its end, its output to nowhere; whether it ended with status 0. */
bool runToEnd(const QStringList &command, const QString &folder = {})
{
    std::vector<QByteArray> storage;
    for (const QString &argument : command)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray where = QFile::encodeName(folder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/** One peer: how it converts a batch into a folder of its own, and its command as a reader sees it. */
struct Peer
{
    QString name;
    QString program;
    bool perPicture = false; ///< run once a picture, PeerParallel at once; else the whole batch in one run
    QStringList (*command)(const QString &program, const Batch &batch, const QStringList &files,
                           const QString &out) = nullptr;
    bool (*takes)(const Batch &batch) = [](const Batch &) { return true; };
};

QStringList qualityOption(const Batch &batch)
{
    return batch.target == QStringLiteral("png")
               ? QStringList{}
               : QStringList{QStringLiteral("-quality"), QStringLiteral("85")};
}

QString outputName(const QString &file, const Batch &batch, const QString &out)
{
    return out + u'/' + QFileInfo(file).completeBaseName() + u'.' + batch.target;
}

const QList<Peer> &allPeers()
{
    static const QList<Peer> peers{
        {QStringLiteral("mogrify"), QStandardPaths::findExecutable(QStringLiteral("mogrify"), {"/usr/bin"}),
         false,
         [](const QString &program, const Batch &batch, const QStringList &files, const QString &out) {
             return QStringList{program, QStringLiteral("-path"), out, QStringLiteral("-format"),
                                batch.target} +
                    qualityOption(batch) + files;
         }},
        // gm puts each input's path, as given, under the output folder: it is given bare names in their
        // folder.
        {QStringLiteral("gm"), QStandardPaths::findExecutable(QStringLiteral("gm"), {"/usr/bin"}), false,
         [](const QString &program, const Batch &batch, const QStringList &files, const QString &out) {
             QStringList names;
             for (const QString &file : files)
                 names << QFileInfo(file).fileName();
             return QStringList{program, QStringLiteral("mogrify"), QStringLiteral("-output-directory"),
                                out,     QStringLiteral("-format"), batch.target} +
                    qualityOption(batch) + names;
         },
         [](const Batch &batch) { return batch.source != QStringLiteral("heic"); }},
        {QStringLiteral("convert x2"),
         QStandardPaths::findExecutable(QStringLiteral("convert"), {"/usr/bin"}), true,
         [](const QString &program, const Batch &batch, const QStringList &files, const QString &out) {
             return QStringList{program, files.at(0)} + qualityOption(batch)
                    << outputName(files.at(0), batch, out);
         }},
        {QStringLiteral("vips x2"), QStandardPaths::findExecutable(QStringLiteral("vips"), {"/usr/bin"}),
         true,
         [](const QString &program, const Batch &batch, const QStringList &files, const QString &out) {
             const QString options =
                 batch.target == QStringLiteral("png") ? QString() : QStringLiteral("[Q=85]");
             return QStringList{program, QStringLiteral("copy"), files.at(0),
                                outputName(files.at(0), batch, out) + options};
         }},
        {QStringLiteral("cwebp x2"), QStandardPaths::findExecutable(QStringLiteral("cwebp"), {"/usr/bin"}),
         true,
         [](const QString &program, const Batch &batch, const QStringList &files, const QString &out) {
             return QStringList{program,
                                QStringLiteral("-quiet"),
                                QStringLiteral("-q"),
                                QStringLiteral("85"),
                                files.at(0),
                                QStringLiteral("-o"),
                                outputName(files.at(0), batch, out)};
         },
         [](const Batch &batch) {
             return batch.target == QStringLiteral("webp") && batch.source != QStringLiteral("heic");
         }},
    };
    return peers;
}

/** The batch through a peer into out; its wall and CPU seconds, negative when a run failed. */
Timing viaPeer(const Peer &peer, const Batch &batch, const QStringList &files, const QString &out)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> ok = true;
    if (!peer.perPicture) {
        ok = runToEnd(peer.command(peer.program, batch, files, out),
                      peer.name == QStringLiteral("gm") ? QFileInfo(files.value(0)).path() : QString());
    } else {
        std::atomic<qsizetype> next = 0;
        std::vector<std::thread> workers;
        for (int i = 0; i < PeerParallel; ++i)
            workers.emplace_back([&] {
                for (qsizetype at = next++; at < files.size(); at = next++)
                    if (!runToEnd(peer.command(peer.program, batch, {files.at(at)}, out)))
                        ok = false;
            });
        for (std::thread &worker : workers)
            worker.join();
    }
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    if (!ok)
        return {};
    return {wall, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore};
}

RunSettings settingsFor(const Batch &batch, DeleteMode deleteMode)
{
    RunSettings settings;
    settings.extension = batch.target;
    if (batch.target == QStringLiteral("jpg"))
        settings.quality = 85;
    settings.overwrite = true;
    settings.deleteMode = deleteMode;
    settings.converterPath = converter;
    settings.converters = readProgramEnvironment().convertersAtOnce;
    return settings;
}

/** The Linux platform with the converter's folder as the program folder, without beeps or notices. */
class BenchPlatform : public LinuxPlatform
{
public:
    explicit BenchPlatform(QStringList arguments) : LinuxPlatform(std::move(arguments)) {}
    QString programFolder() const override { return QFileInfo(converter).path(); }
    void beep() override {}
    void notify(const QString &, const QString &) override {}
};

/**
 * The files as a user runs them: a list file naming them, the window opened on it, the target chosen,
 * Overwrite on, Delete After as given (deleting for good), a click on Convert, until the window closes.
 */
Timing viaWindow(const Batch &batch, const QStringList &files, DeleteMode deleteMode)
{
    QTemporaryDir listFolder;
    const QString list = listFolder.filePath(QStringLiteral("cmd0001.tmp"));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly))
        return {};
    for (const QString &file : files)
        listFile.write(QFile::encodeName(file) + '\n');
    listFile.close();

    BenchPlatform platform({list});
    Form1 form(platform);
    form.start(startup::computeStartup(platform));
    form.show();
    const Controls &c = form.controls();
    c.formatList->setCurrentIndex(c.formatList->findText(batch.target));
    c.overwriteCheck->setChecked(true);
    c.deleteAfterCheck->setChecked(deleteMode != DeleteMode::Keep);
    (deleteMode == DeleteMode::Trash ? c.trashOption : c.deleteForGoodOption)->setChecked(true);
    QCoreApplication::processEvents();

    QEventLoop untilClosed;
    int status = -1;
    QObject::connect(&form, &Form1::unloaded, &untilClosed, [&](int unloadedWith) {
        status = unloadedWith;
        untilClosed.quit();
    });
    const double ownBefore = cpuSeconds(RUSAGE_SELF);
    const double convertersBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    c.convertButton->click();
    if (status < 0)
        untilClosed.exec();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double own = cpuSeconds(RUSAGE_SELF) - ownBefore;
    waitForChildren();
    const double cpu = own + cpuSeconds(RUSAGE_CHILDREN) - convertersBefore;
    for (const QString &file : files)
        QFile::remove(listEntryJob(file, settingsFor(batch, deleteMode)).destination);
    if (status != 0) {
        std::fprintf(stderr, "bench_peers: the window ended with status %d on %s\n", status,
                     qPrintable(batch.what));
        return {};
    }
    return {wall, cpu};
}

/** The files through the run engine as the window runs them, converters that stay up. */
Timing viaEngine(Platform &platform, const Batch &batch, const QStringList &files, DeleteMode deleteMode)
{
    const RunSettings settings = settingsFor(batch, deleteMode);
    QList<Job> jobs;
    for (const QString &file : files)
        jobs << listEntryJob(file, settings);
    EngineTiming timing;
    if (!runThroughEngine(platform, jobs, settings, timing, "bench_peers"))
        return {};
    return {timing.wallSeconds, timing.frontEndCpuSeconds + timing.convertersCpuSeconds};
}

/** The batch with Delete After on: a fresh copy of it on the same disk, deleted for good as it converts. */
Timing viaWindowDeleting(const Batch &batch)
{
    QDir scratch(picturesFolder + QStringLiteral("/deleting"));
    scratch.removeRecursively();
    QDir().mkpath(scratch.path());
    QStringList copies;
    for (const QString &file : batch.files) {
        const QString copy = scratch.filePath(QFileInfo(file).fileName());
        QFile::copy(file, copy);
        copies << copy;
    }
    ::sync(); // the copies' own writing is not the run's
    const Timing timing = viaWindow(batch, copies, DeleteMode::ForGood);
    scratch.removeRecursively();
    return timing;
}

QString seconds(double value)
{
    return value < 0 ? QStringLiteral("failed") : QString::asprintf("%.2f", value);
}

QString timingText(const Timing &timing)
{
    return timing.wall < 0 ? QStringLiteral("-") : seconds(timing.wall) + u'/' + seconds(timing.cpu);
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

/** The bytes of a batch's first pictures as a tool wrote them, and their mean PSNR against the sources. */
struct Bytes
{
    qint64 bytes = 0;
    double psnr = -1;
};

/** The option's text after its name, or fallback. */
QString textOption(const QStringList &arguments, const QString &name, const QString &fallback = {})
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window as a user sees it on a desktop; without one, painted all the same, off the screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int rounds = numberOption(arguments, QStringLiteral("--rounds"), 3);
    const int photos = numberOption(arguments, QStringLiteral("--photos"), 16);
    const int medium = numberOption(arguments, QStringLiteral("--medium"), 300);
    // The first pass runs in a process of its own, whose only children are batchconv's converters.
    const bool memoryPass = arguments.contains(QStringLiteral("--memory-pass"));
    if (!memoryPass &&
        QProcess::execute(pictureTool, {QStringLiteral("make"), picturesFolder, QString::number(photos),
                                        QString::number(medium)}) != 0)
        return 1;
    LinuxPlatform platform({});

    QList<Batch> batches{
        {"200 x 160x120 PNG -> JPEG", "small-png", "png", "jpg", 200, {}},
        {"200 x 160x120 JPEG -> PNG", "small-jpg", "jpg", "png", 200, {}},
        {"50 x 1920x1080 screens PNG -> JPEG", "screens", "png", "jpg", 50, {}},
        {QStringLiteral("%1 x 640x480 JPEG -> WebP").arg(medium), "medium-jpg", "jpg", "webp", medium, {}},
        {QStringLiteral("%1 x 12 MP JPEG -> PNG").arg(photos), "photos-jpg", "jpg", "png", photos, {}},
        {QStringLiteral("%1 x 12 MP JPEG -> JPEG").arg(photos), "photos-jpeg", "jpeg", "jpg", photos, {}},
        {QStringLiteral("%1 x 12 MP PNG -> JPEG").arg(photos), "photos-png", "png", "jpg", photos, {}},
        {QStringLiteral("%1 x 12 MP HEIC -> JPEG").arg(std::min(photos, 12)),
         "photos-heic",
         "heic",
         "jpg",
         std::min(photos, 12),
         {}},
    };
    const QString only = textOption(arguments, QStringLiteral("--only"));
    if (!only.isEmpty())
        batches.removeIf([&only](const Batch &batch) {
            return !batch.folder.contains(only) && !batch.what.contains(only, Qt::CaseInsensitive);
        });
    for (Batch &batch : batches) {
        const QDir folder(picturesFolder + u'/' + batch.folder);
        // Only the sources: an interrupted run may have left its outputs beside them.
        for (const QString &name :
             folder.entryList({QStringLiteral("*.") + batch.source}, QDir::Files, QDir::Name)
                 .mid(0, batch.count))
            batch.files << folder.filePath(name);
    }
    const QStringList wantedPeers =
        textOption(arguments, QStringLiteral("--peers"), QStringLiteral("mogrify,gm,convert,vips,cwebp"))
            .split(u',');
    QList<Peer> peers;
    for (const Peer &peer : allPeers())
        if (!peer.program.isEmpty() && wantedPeers.contains(peer.name.section(u' ', 0, 0)))
            peers << peer;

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
            if (batch.source == QStringLiteral("heic"))
                peakWithoutHeicKb = childrenPeakKb();
            viaEngine(platform, batch, batch.files, DeleteMode::Keep);
        }
        std::printf("%ld %ld\n", childrenPeakKb(), peakWithoutHeicKb);
        return 0;
    }
    QProcess firstPass;
    firstPass.start(QCoreApplication::applicationFilePath(), arguments.mid(1)
                                                                 << QStringLiteral("--memory-pass"));
    firstPass.waitForFinished(-1);
    const QStringList peaks = QString::fromLatin1(firstPass.readAllStandardOutput()).split(u' ');
    const long convertersPeakKb = peaks.value(0).trimmed().toLong();
    const long peakWithoutHeicKb = peaks.value(1).trimmed().toLong();

    std::printf("batchconv against its peers; load before %s\n", qPrintable(loadBefore));
    std::printf("  batchconv: its window on a list file (%s), Convert clicked until it closes; %d converters "
                "that stay up: %s\n",
                qPrintable(QGuiApplication::platformName()), readProgramEnvironment().convertersAtOnce,
                qPrintable(converter));
    const Batch example{"", "", "jpg", "jpg", 0, {}};
    for (const Peer &peer : peers)
        std::printf("  %-10s %s%s\n", qPrintable(peer.name),
                    qPrintable(peer.command(peer.program, example, {QStringLiteral("SOURCE.jpg")},
                                            QStringLiteral("OUT"))
                                   .join(u' ')),
                    peer.perPicture ? "   (once a picture, two at a time)" : "   (the whole batch)");
    std::printf("  inputs in %s (photo-like, with EXIF):\n", qPrintable(picturesFolder));
    for (const Batch &batch : batches)
        std::printf("    %-36s %s/*.%s\n", qPrintable(batch.what), qPrintable(batch.folder),
                    qPrintable(batch.source));
    std::fflush(stdout);

    // batch -> tool -> rounds of wall and CPU seconds
    std::map<QString, std::map<QString, std::pair<std::vector<double>, std::vector<double>>>> times;
    const auto keep = [&times](const Batch &batch, const QString &tool, const Timing &timing) {
        auto &row = times[batch.what][tool];
        row.first.push_back(timing.wall);
        row.second.push_back(timing.cpu);
    };
    for (int round = 0; round < rounds; ++round) {
        for (const Batch &batch : batches) {
            keep(batch, QStringLiteral("batchconv"), viaWindow(batch, batch.files, DeleteMode::Keep));
            keep(batch, QStringLiteral("delete after"), viaWindowDeleting(batch));
            for (const Peer &peer : peers)
                if (peer.takes(batch)) {
                    QTemporaryDir out;
                    keep(batch, peer.name, viaPeer(peer, batch, batch.files, out.path()));
                }
        }
        std::printf("  round %d of %d done, load %s\n", round + 1, rounds, qPrintable(loadNow()));
        std::fflush(stdout);
    }

    std::printf("\n%d rounds interleaved, medians, wall/CPU seconds; load before %s, after %s\n", rounds,
                qPrintable(loadBefore), qPrintable(loadNow()));
    std::printf("  %-36s %12s %12s %8s", "batch", "batchconv", "Delete After", "ratio");
    for (const Peer &peer : peers)
        std::printf(" %12s", qPrintable(peer.name));
    std::printf(" %9s %s\n", "ratio", "against the fastest (goal <= 1.0; Delete After on over off <= 1.3)");
    for (const Batch &batch : batches) {
        auto &row = times[batch.what];
        const auto timing = [&row](const QString &tool) {
            if (!row.count(tool))
                return Timing{};
            return Timing{median(row[tool].first), median(row[tool].second)};
        };
        const Timing ours = timing(QStringLiteral("batchconv"));
        const Timing deleting = timing(QStringLiteral("delete after"));
        std::printf("  %-36s %12s %12s %7.2fx", qPrintable(batch.what), qPrintable(timingText(ours)),
                    qPrintable(timingText(deleting)),
                    ours.wall > 0 && deleting.wall > 0 ? deleting.wall / ours.wall : -1.0);
        QString fastest;
        double fastestWall = -1;
        for (const Peer &peer : peers) {
            const Timing t = timing(peer.name);
            std::printf(" %12s", qPrintable(timingText(t)));
            if (t.wall > 0 && (fastestWall < 0 || t.wall < fastestWall)) {
                fastestWall = t.wall;
                fastest = peer.name;
            }
        }
        std::printf(" %8.2fx %s\n", ours.wall > 0 && fastestWall > 0 ? ours.wall / fastestWall : -1.0,
                    qPrintable(fastest));
    }

    // Bytes at the same settings, and their PSNR against the source: the first pictures of each batch.
    std::printf("\n  bytes of each batch's first %d pictures (mean PSNR against the source, dB); ratio: "
                "batchconv over the peer\n",
                BytesSample);
    // Flushed before any peer starts: a child that inherits an unwritten buffer may write it again.
    std::fflush(stdout);
    for (const Batch &batch : batches) {
        const QStringList sample = batch.files.mid(0, BytesSample);
        QTemporaryDir ourOut;
        for (const QString &file : sample) {
            QStringList command{converter, file};
            if (batch.target == QStringLiteral("jpg"))
                command << QStringLiteral("/jpgq=85");
            runToEnd(command << QStringLiteral("/convert=") + outputName(file, batch, ourOut.path()));
        }
        const auto measure = [&](const QString &out) {
            Bytes result;
            double sum = 0;
            for (const QString &file : sample) {
                const QString written = outputName(file, batch, out);
                const double value = psnr(file, written);
                if (!QFileInfo::exists(written) || value < 0)
                    return Bytes{};
                result.bytes += QFileInfo(written).size();
                sum += value;
            }
            result.psnr = sum / double(sample.size());
            return result;
        };
        const Bytes ours = measure(ourOut.path());
        std::printf("  %-36s batchconv %9lld (%.2f)", qPrintable(batch.what),
                    static_cast<long long>(ours.bytes), ours.psnr);
        for (const Peer &peer : peers) {
            if (!peer.takes(batch))
                continue;
            QTemporaryDir out;
            viaPeer(peer, batch, sample, out.path());
            const Bytes theirs = measure(out.path());
            if (theirs.bytes > 0)
                std::printf("  %s %lld (%.2f) %.3fx", qPrintable(peer.name),
                            static_cast<long long>(theirs.bytes), theirs.psnr,
                            double(ours.bytes) / double(theirs.bytes));
            else
                std::printf("  %s failed", qPrintable(peer.name));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (peakWithoutHeicKb > 0)
        std::printf("\n  batchconv's converters' peak memory: %.1f MB, %.1f MB without the HEIC batch (goal "
                    "<= 40 MB)\n",
                    convertersPeakKb / 1024.0, peakWithoutHeicKb / 1024.0);
    else
        std::printf("\n  batchconv's converters' peak memory: %.1f MB (goal <= 40 MB)\n",
                    convertersPeakKb / 1024.0);
    return 0;
}
