// libvips (through the kit) before Qt: glib uses a name Qt defines as a keyword.
#include "convertertestkit.h"

#include "directoutcome.h"

#include <QFile>
#include <QTest>

#include <cmath>

namespace iview::test {

namespace {

using vips::VImage;

// The orientation is compared as libvips applies it: the pipeline's libvips writes an EXIF block holding
// orientation 1 for a picture that had none, where the direct conversion writes no block.
const char *const CameraFields[] = {"exif-ifd0-Make", "exif-ifd0-Model", "exif-ifd2-DateTimeOriginal"};

QByteArray blobOf(const VImage &picture, const char *name)
{
    if (picture.get_typeof(name) == 0)
        return {};
    std::size_t length = 0;
    const void *data = picture.get_blob(name, &length);
    return QByteArray(static_cast<const char *>(data), qsizetype(length));
}

} // namespace

Outcome outcomeOf(const QString &source, const QString &destination, bool direct,
                  const QStringList &arguments, const QStringList &environment)
{
    QFile::remove(destination);
    RunOptions options;
    options.environment = environment;
    if (!direct)
        options.with(QStringLiteral("IVIEW_DIRECT=0"));
    const ConverterRun run =
        runConverter(QStringList{source} + arguments + QStringList{"/convert=" + destination}, options);
    Outcome outcome;
    outcome.status = run.finished && !run.crashed ? run.exitCode : -1;
    outcome.errors = run.errors;
    outcome.written = QFile::exists(destination);
    if (!outcome.written)
        return outcome;
    // Both runs write the same name with the same time: libvips' operation cache would give the first
    // run's picture back for the second.
    vips_cache_set_max(0);
    const VImage picture = decode(destination);
    outcome.width = picture.width();
    outcome.height = picture.height();
    outcome.bands = picture.bands();
    std::size_t length = 0;
    void *pixels = picture.write_to_memory(&length);
    outcome.pixels = QByteArray(static_cast<const char *>(pixels), qsizetype(length));
    g_free(pixels);
    outcome.profile = blobOf(picture, "icc-profile-data");
    outcome.orientation = vips_image_get_orientation(picture.get_image());
    for (const char *field : CameraFields)
        if (picture.get_typeof(field) != 0)
            outcome.fields.insert(field, QString::fromUtf8(picture.get_string(field)));
    outcome.dotsPerInch[0] = int(std::lround(picture.xres() * 25.4));
    outcome.dotsPerInch[1] = int(std::lround(picture.yres() * 25.4));
    return outcome;
}

void compareOutcomes(const Outcome &direct, const Outcome &pipeline)
{
    QCOMPARE(direct.status, pipeline.status);
    // A direct conversion never fails: a failure's reason comes from the pipeline in both runs, and it may
    // word a cut-short JPEG either way from one run to the next.
    if (pipeline.status == 0)
        QCOMPARE(direct.errors, pipeline.errors);
    QCOMPARE(direct.written, pipeline.written);
    QCOMPARE(direct.width, pipeline.width);
    QCOMPARE(direct.height, pipeline.height);
    QCOMPARE(direct.bands, pipeline.bands);
    QVERIFY2(direct.pixels == pipeline.pixels, "the pixels differ");
    QVERIFY2(direct.profile == pipeline.profile, "the ICC profiles differ");
    QCOMPARE(direct.orientation, pipeline.orientation);
    QCOMPARE(direct.fields, pipeline.fields);
    QCOMPARE(direct.dotsPerInch[0], pipeline.dotsPerInch[0]);
    QCOMPARE(direct.dotsPerInch[1], pipeline.dotsPerInch[1]);
}

} // namespace iview::test
