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

QByteArray exifBlock(int orientation, int resolutionUnit, quint32 xResolution, quint32 yResolution,
                     const QByteArray &make)
{
    struct Entry
    {
        quint16 tag, type;
        quint32 count, value;
    };
    const int count = (make.isEmpty() ? 0 : 1) + (orientation ? 1 : 0) + (resolutionUnit ? 3 : 0);
    const quint32 data = 8 + 2 + quint32(count) * 12 + 4;
    std::vector<Entry> entries;
    if (!make.isEmpty())
        entries.push_back({0x010F, 2, quint32(make.size() + 1), data + (resolutionUnit ? 16 : 0)});
    if (orientation)
        entries.push_back({0x0112, 3, 1, quint32(orientation)});
    if (resolutionUnit) {
        entries.push_back({0x011A, 5, 1, data});
        entries.push_back({0x011B, 5, 1, data + 8});
        entries.push_back({0x0128, 3, 1, quint32(resolutionUnit)});
    }
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto put16 = [&tiff](quint32 v) { tiff.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
    const auto put32 = [&](quint32 v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(quint32(count));
    for (const Entry &entry : entries)
        put32(entry.tag | quint32(entry.type) << 16), put32(entry.count), put32(entry.value);
    put32(0);
    if (resolutionUnit)
        put32(xResolution), put32(1), put32(yResolution), put32(1);
    if (!make.isEmpty())
        tiff.append(make).append('\0');
    return tiff;
}

QByteArray builtInProfile(const char *name)
{
    return bytesOf(VImage::profile_load(name));
}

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
