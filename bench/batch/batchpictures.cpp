// glib, under libvips, names a member "signals", which Qt defines as a keyword: glib comes first.
#include <vips/vips8>

#include "batchpictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace batchconv::bench {

namespace {

using vips::VImage;

// Draws JPEG test pictures with libvips and keeps them on disk for later runs. makePictures()
// walks the set by index, keeps the files already there and has picture() draw the others, seeded
// from the index. startPictureMaker() must have succeeded first, since it initialises the library
// that picture() draws with.
constexpr int shapeScale = 4;
constexpr int jpegQuality = 90;

/** Large soft shapes from Perlin noise drawn small and enlarged, with fine grain on top. */
VImage picture(int width, int height, int seed)
{
    const int shapesWidth = std::max(16, width / shapeScale);
    const int shapesHeight = std::max(16, height / shapeScale);
    // Each band has a seed of its own: picture seed 1 uses 3, 4 and 5, seed 2 uses 6, 7 and 8, so
    // no two bands repeat.
    const auto band = [&](int offset) {
        return VImage::perlin(shapesWidth, shapesHeight,
                              VImage::option()->set("cell_size", 64)->set("seed", seed * 3 + offset));
    };
    // Noise of about -1 to 1 becomes about 28 to 228, which leaves room for the grain. A width of
    // 4000 is drawn at 1000 and enlarged 4 times; a width of 40 is drawn at 16 and enlarged 2.5
    // times.
    const VImage shapes = (band(0).bandjoin(band(1)).bandjoin(band(2)) * 100 + 128)
                              .resize(double(width) / shapesWidth,
                                      VImage::option()->set("vscale", double(height) / shapesHeight))
                              .crop(0, 0, width, height);
    const VImage grain = VImage::gaussnoise(
        width, height, VImage::option()->set("sigma", 6.0)->set("mean", 0.0)->set("seed", seed));
    // The single grain band is added to all three colour bands. The cast clips to 0..255, and the
    // copy only relabels the bands as sRGB.
    return (shapes + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace

bool startPictureMaker(const char *program)
{
    return VIPS_INIT(program) == 0;
}

QStringList makePictures(const QString &folder, const PictureSet &set)
{
    if (!QDir().mkpath(folder))
        return {};
    QStringList paths;
    bool announced = false;
    for (int i = 0; i < set.count; ++i) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1-%2.jpg").arg(set.name).arg(i, 3, 10, QChar(u'0')));
        // Added before the check for an existing file, so the list holds kept and new pictures
        // alike, in index order.
        paths << path;
        if (QFileInfo(path).size() > 0)
            continue;
        if (!announced) {
            std::printf("Making %d pictures of %d x %d in %s ...\n", set.count, set.width, set.height,
                        qPrintable(folder));
            std::fflush(stdout);
            announced = true;
        }
        // Written under another name first, so that an interrupted run leaves no half picture behind.
        const QString partial = path + QStringLiteral(".part.jpg");
        try {
            picture(set.width, set.height, i + 1)
                .jpegsave(QFile::encodeName(partial).constData(), VImage::option()->set("Q", jpegQuality));
        } catch (const vips::VError &error) {
            std::fprintf(stderr, "bench_batch: %s: %s\n", qPrintable(path), error.what());
            QFile::remove(partial);
            // Pictures finished earlier stay on disk, and the next call skips them.
            return {};
        }
        if (!QFile::rename(partial, path))
            return {};
    }
    return paths;
}

} // namespace batchconv::bench
