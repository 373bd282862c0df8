/*
 * Gives the converter suites what they share: running the converter, making and saving pictures,
 * and reading back what was written. A run takes one of two ways to the same ConverterRun: a
 * process of its own, or a job for a converter kept up between calls, which needs a
 * QCoreApplication. Pictures go through libvips, so startVips has to come before them. A failed
 * start of libvips or copy of the converter ends the test process through qFatal, while a
 * converter that does not start or hangs is reported in the result for the test to judge.
 */
#include "convertertestkit.h"

#include "converters/servedconverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <stdexcept>

namespace iview::test {

using vips::VImage;

void startVips()
{
    static const bool started = VIPS_INIT("converter-tests") == 0;
    if (!started)
        qFatal("libvips does not start: %s", vips_error_buffer());
}

QString converterPath()
{
    const QString chosen = qEnvironmentVariable("IVIEW_CONVERTER");
    return chosen.isEmpty() ? qEnvironmentVariable("BATCHCONV_BIN_DIR") + "/i_view32.exe" : chosen;
}

QString copyConverter(const QString &folder)
{
    const QFileInfo program(converterPath());
    const QDir from = program.absoluteDir();
    // A companion that is not there is simply not listed, so a converter without one can be copied
    // too. QFile::copy does not overwrite, so the folder must not hold these names yet.
    for (const QString &companion : from.entryList({"i_view32-full", "libvips-cpp.so*"}, QDir::Files))
        if (!QFile::copy(from.filePath(companion), QDir(folder).filePath(companion)))
            qFatal("cannot copy %s", qPrintable(companion));
    const QString copy = QDir(folder).filePath("i_view32.exe");
    if (!QFile::copy(program.filePath(), copy))
        qFatal("cannot copy %s", qPrintable(program.filePath()));
    return copy;
}

namespace {

using batchconv::converters::RunOutcome;
using batchconv::converters::ServedConverter;
using batchconv::converters::ServedLimits;

/** How long a run may take before it counts as hung, served or not. */
constexpr int hangLimitMs = 60000;

/** Whether the suite runs its conversions through a converter that stays up (its _served variant). */
bool servedRuns()
{
    return qEnvironmentVariable("IVIEW_SERVED") == QLatin1String("1");
}

/** The run through the suite's converter that stays up, started anew when the program changes or it failed.
 */
ConverterRun runServed(const QStringList &arguments, const RunOptions &options)
{
    // Becomes null when the application, its parent, deletes the converter, so a later call starts
    // a new one instead of using a dead pointer.
    static QPointer<ServedConverter> served;
    static QString servedProgram;
    const QString program = options.program.isEmpty() ? converterPath() : options.program;
    // One converter is kept at a time: a test that alternates between two programs restarts it on
    // every change.
    if (!served || !served->isUsable() || servedProgram != program) {
        delete served;
        // The environment of runs of their own, which the server takes once, when it starts.
        qunsetenv("IVIEW_MAX_PIXELS");
        ServedLimits limits;
        limits.jobTimeoutMs = hangLimitMs;
        served = new ServedConverter(program, limits, QCoreApplication::instance());
        servedProgram = program;
    }
    RunOutcome outcome;
    QEventLoop loop;
    // With the loop as context the connection ends with this call, so a later job cannot write
    // into this call's locals.
    QObject::connect(served, &ServedConverter::jobEnded, &loop, [&](const RunOutcome &ended) {
        outcome = ended;
        loop.quit();
    });
    served->run(arguments, options.folder);
    loop.exec();

    ConverterRun run;
    // The default result stands for a failed start: not finished, exit code -1.
    if (!outcome.started)
        return run;
    // A job over its time limit is told apart by the opening words of its message alone, so they
    // must match the served converter's wording.
    run.finished = !outcome.errorOutput.startsWith(QLatin1String("the converter took longer"));
    run.crashed = outcome.crashed;
    run.exitCode = outcome.exitStatus;
    run.errors = outcome.errorOutput;
    return run;
}

} // namespace

ConverterRun runConverter(const QStringList &arguments, const RunOptions &options)
{
    // A run with an environment or limits of its own stays a process of its own: a converter that stays up
    // took its environment and its limits once, when it started, and keeps them for every job.
    if (servedRuns() && options.environment.isEmpty() && !options.childSetUp)
        return runServed(arguments, options);

    QProcess process;
    process.setProgram(options.program.isEmpty() ? converterPath() : options.program);
    process.setArguments(arguments);
    if (!options.folder.isEmpty())
        process.setWorkingDirectory(options.folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed before the entries go in, so a cap in the test's own environment has no effect while
    // one from the options does.
    environment.remove("IVIEW_MAX_PIXELS");
    // Splits at the first equals sign: "A=b=c" sets A to "b=c".
    for (const QString &entry : options.environment)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(environment);
    if (options.childSetUp)
        process.setChildProcessModifier(options.childSetUp);

    ConverterRun run;
    process.start();
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(hangLimitMs);
    if (!run.finished) {
        // Waited for after the kill, so that the status is read from an ended process: such a run
        // counts as unfinished and as crashed.
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

VImage photo(int width, int height)
{
    const VImage xy = VImage::xyz(width, height);
    // At width 64 the last column is 63 * 255 / 64, about 251, so the ramp stays inside a byte.
    const VImage red = xy[0] * (255.0 / width);
    const VImage green = xy[1] * (255.0 / height);
    const VImage blue =
        VImage::gaussnoise(width, height, VImage::option()->set("mean", 128.0)->set("sigma", 20.0));
    return red.bandjoin(green)
        .bandjoin(blue)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

namespace {

/**
 * An uncompressed TGA stored from the bottom row up, the format's default origin. ImageMagick's writer stores
 * the rows from the top under a header that says the bottom, so it cannot make this fixture.
 */
void saveBottomUpTga(const VImage &picture, const QString &path)
{
    // Held in memory as one block without gaps between rows, as the index arithmetic below
    // expects.
    const VImage pixels = picture.cast(VIPS_FORMAT_UCHAR).copy_memory();
    const int bands = pixels.bands(), width = pixels.width(), height = pixels.height();
    QByteArray file(18, '\0');
    // 2 is uncompressed colour, 3 uncompressed grey.
    file[2] = bands >= 3 ? 2 : 3;
    // Sizes are little-endian: 300 is stored as 0x2C, 0x01.
    file[12] = char(width & 0xFF);
    file[13] = char(width >> 8);
    file[14] = char(height & 0xFF);
    file[15] = char(height >> 8);
    file[16] = char(8 * bands);
    file[17] = char(bands == 2 || bands == 4 ? 8 : 0);
    // The low bits count the alpha bits; the origin bits stay 0, which means bottom left.
    const auto *samples = static_cast<const unsigned char *>(pixels.data());
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const unsigned char *pixel = samples + (size_t(y) * width + x) * bands;
            if (bands >= 3)
                file.append(char(pixel[2])).append(char(pixel[1])).append(char(pixel[0]));
            else
                file.append(char(pixel[0]));
            if (bands == 2 || bands == 4)
                file += char(pixel[bands - 1]);
        }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

void savePicture(const VImage &picture, const QString &path, vips::VOption *options)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    const QByteArray name = QFile::encodeName(path);
    if (extension == "tga") {
        saveBottomUpTga(picture, path);
    } else if (extension == "ico" || extension == "pcx" || extension == "bmp") {
        if (!options)
            options = VImage::option();
        picture.magicksave(name.constData(),
                           options->set("format", extension.toUpper().toUtf8().constData()));
    } else {
        picture.write_to_file(name.constData(), options);
    }
}

VImage decode(const QString &path)
{
    // Opening alone need not decode the pixels; copy_memory forces all of them through the
    // decoder, so a cut file fails here and not in some later step.
    return VImage::new_from_file(QFile::encodeName(path).constData()).copy_memory();
}

double difference(const VImage &a, const VImage &b)
{
    // Averaged over the bands too: one band of three that is off by 3 throughout gives 1.0.
    return (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT)).abs().avg();
}

QByteArray bytesOf(VipsBlob *blob)
{
    std::size_t length = 0;
    const void *data = vips_blob_get(blob, &length);
    // Copied before the unref, which may free the memory.
    const QByteArray bytes(static_cast<const char *>(data), qsizetype(length));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

QByteArray leadingBytes(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(count);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace iview::test
