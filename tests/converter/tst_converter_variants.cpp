// i_view32.exe on every variant each source format allows, written from known pixels by the tests' own
// writers: status 0 only with exactly the source's picture in DEST, otherwise a refusal on one line that
// leaves nothing behind. Never a different picture.
#include "animationwriters.h"
#include "convertertestkit.h"
#include "testsupport.h"
#include "variantwriters.h"

#include <tiff.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <functional>
#include <optional>

using namespace iview::test;
using batchconv::test::writeFile;
using vips::VImage;

namespace {

// Writes each source variant into a temporary folder, runs the converter on it and judges the exit
// status, stderr, the files left behind and the decoded pixels of DEST. The _data functions build
// rows; for the two large tables check() hands each row to judge(), which prepares the reference
// picture and has destProblem() and differenceOf() compare it with DEST. Findings travel back as
// text, and empty text means that nothing is wrong. init() gives each row a new folder, which
// judge() relies on when it compares the whole listing. The tests of animations, palettes and WebP
// quality run the converter themselves.
enum class Expect {
    Exact,      // status 0, nothing on stderr, DEST holds exactly the reference pixels
    Refused,    // a non-zero status, one line on stderr, no DEST and no temporary file
    FirstFrame, // status 6, one line naming the frames left out, DEST holds exactly the first frame
};

/** How far a lossy variant's DEST may be from libvips' own decode of the source, per sample. */
constexpr int LossyTolerance = 2;

/**
 * How far a lossy target's DEST may be from the reference, per sample, at the default quality. Only pictures
 * of flat squares are compared with lossy targets: inside the squares even JPEG XL, which rings most, stays
 * this near, and a lost alpha, a black for white or another colour are far beyond it.
 */
constexpr int LossyTargetTolerance = 40;

// Decides the depth at which differenceOf() compares. For a target not named here a 16-bit
// reference is first brought down to 8 bits, so losing the low bits counts as right there.
bool holdsSixteenBits(const QString &target)
{
    return target == "png" || target == "tif" || target == "ppm";
}

// Names the targets without alpha, so a target missing from the list counts as holding it. judge()
// flattens the reference onto white for the listed ones; a new target without alpha has to be
// added here, or its DEST is compared with a transparent reference.
bool holdsAlpha(const QString &target)
{
    return !QStringList{"jpg", "ppm", "pgm", "pbm", "raw", "pcx"}.contains(target);
}

// For these targets judge() raises the tolerance to LossyTargetTolerance, which also makes
// differs() pass over pixels near a colour edge.
bool isLossy(const QString &target)
{
    return QStringList{"jpg", "webp", "avif", "jxl"}.contains(target);
}

/** The picture flattened onto white, as a target without alpha takes it; unchanged when it has none. */
Pixels onWhite(const Pixels &pixels)
{
    // One channel is grey and three are RGB; two and four are the same with alpha as the last
    // channel. An odd count therefore means that there is nothing to flatten.
    if (pixels.channels % 2)
        return pixels;
    // With alpha last, the number of colour channels is also the index of the alpha channel.
    const int colours = pixels.channels - 1, top = pixels.bits == 16 ? 65535 : 255;
    Pixels out{pixels.width, pixels.height, colours, pixels.bits, {}};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // At 8 bits a sample of 100 under alpha 128 becomes (12800 + 255 * 127 + 127) / 255 =
            // 177. Adding top / 2 rounds to the nearest level. Alpha 0 gives 255, plain white, and
            // alpha 255 gives the sample back unchanged.
            const int alpha = pixels.at(x, y, colours);
            for (int channel = 0; channel < colours; ++channel)
                out.samples.push_back(
                    quint16((pixels.at(x, y, channel) * alpha + top * (top - alpha) + top / 2) / top));
        }
    return out;
}

/** RGBA at the given depth: grey spread over red, green and blue, missing alpha opaque, depths scaled. */
Pixels normalised(const Pixels &pixels, int bits)
{
    // Multiplying by 257 spreads 0 to 255 over 0 to 65535 without a gap at either end: 255 * 257 =
    // 65535. The way back rounds: 1000 becomes (1000 + 128) / 257 = 4, and any 8-bit value scaled
    // up returns as itself.
    const auto scaled = [&](quint16 value) {
        if (pixels.bits == bits)
            return value;
        return bits == 16 ? quint16(value * 257) : quint16((value + 128) / 257);
    };
    // The result has four channels whatever came in. differs(), samplesAt() and the samplers in
    // differenceOf() count on that when they read channel 3 as alpha.
    Pixels out{pixels.width, pixels.height, 4, bits, {}};
    const int channels = pixels.channels;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            for (int channel = 0; channel < 3; ++channel)
                out.samples.push_back(scaled(pixels.at(x, y, channels >= 3 ? channel : 0)));
            // The opaque value is written in the depth of the result, so it must not go through
            // scaled(), which expects a sample in the depth of the source.
            out.samples.push_back(channels % 2 == 0 ? scaled(pixels.at(x, y, channels - 1))
                                                    : quint16(bits == 16 ? 65535 : 255));
        }
    return out;
}

using Sampler = std::function<int(int x, int y, int channel)>;

/**
 * How near a colour edge of the reference a lossy target's pixel may differ by any amount: such codecs blur
 * edges, and a 16-pixel square's inside is what tells whether its colour and alpha were kept.
 */
constexpr int LossyEdge = 3;

/** Whether every pixel within distance of (x, y) equals it in the reference. */
bool awayFromEdges(const Pixels &want, int x, int y, int distance)
{
    // The window is cut off at the picture's borders, so a border is not an edge by itself. With a
    // distance of 3 the window is 7 x 7 pixels, and a 16-pixel square between squares of other
    // colours keeps its columns and rows 3 to 12, a middle of 10 x 10 pixels that is compared.
    for (int v = std::max(0, y - distance); v <= std::min(want.height - 1, y + distance); ++v)
        for (int u = std::max(0, x - distance); u <= std::min(want.width - 1, x + distance); ++u)
            for (int channel = 0; channel < want.channels; ++channel)
                if (want.at(u, v, channel) != want.at(x, y, channel))
                    return false;
    return true;
}

/** Whether a pixel differs by more than the tolerance; a fully transparent pixel's colour is not seen. */
bool differs(const Pixels &want, const Sampler &have, int x, int y, int tolerance, bool colourOnly = false)
{
    // Tolerances of 0, 1 and 2 stay below this threshold, so those comparisons cover every pixel,
    // edges included. Raising one of them to 40 would also switch on the leniency at edges.
    if (tolerance >= LossyTargetTolerance && !awayFromEdges(want, x, y, LossyEdge))
        return false;
    // Alpha is compared even where colour is not: a pixel that should be transparent and came back
    // opaque is wrong whatever it holds. With colourOnly the roles turn round: alpha is ignored,
    // and the colours count even under full transparency.
    bool differs = !colourOnly && std::abs(have(x, y, 3) - want.at(x, y, 3)) > tolerance;
    for (int channel = 0; channel < 3 && (colourOnly || want.at(x, y, 3) != 0); ++channel)
        differs |= std::abs(have(x, y, channel) - want.at(x, y, channel)) > tolerance;
    return differs;
}

// Walks the size of the reference, so the sampler must have an answer for each coordinate in it;
// differenceOf() compares the sizes before it gets here. Each differing pixel adds one, however
// many of its channels are off.
int wrongPixels(const Pixels &want, const Sampler &have, int tolerance, bool colourOnly = false)
{
    int wrong = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            wrong += differs(want, have, x, y, tolerance, colourOnly);
    return wrong;
}

// Reads four channels, so it takes pictures that have been through normalised().
QString samplesAt(const Pixels &pixels, int x, int y)
{
    return QString("%1,%2,%3,%4")
        .arg(pixels.at(x, y, 0))
        .arg(pixels.at(x, y, 1))
        .arg(pixels.at(x, y, 2))
        .arg(pixels.at(x, y, 3));
}

/**
 * The mean of each colour channel weighed by its pixel's alpha (grey counts as all three), then the mean
 * alpha, 0 to 255: what a fully transparent pixel holds is never seen.
 */
std::array<double, 4> meanColour(const Pixels &pixels)
{
    // The sums are divided by the number of pixels, not by the alpha they carry, so transparency
    // pulls the colours down too. A picture half opaque red and half transparent has the means
    // 127.5, 0, 0 and 127.5.
    std::array<double, 4> sums{};
    // Dividing by 257 brings 16-bit samples to the 0 to 255 of the 8-bit ones, so pictures of
    // different depth can be compared.
    const double scale = pixels.bits == 16 ? 257.0 : 1.0;
    const bool alpha = pixels.channels % 2 == 0;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // The weight runs from 0 to 1. A red of 255 under an 8-bit alpha of 128 has the weight
            // 128 / 255 and adds 128 to the red sum and 128 to the alpha sum.
            const double seen = alpha ? pixels.at(x, y, pixels.channels - 1) / scale / 255.0 : 1.0;
            for (int channel = 0; channel < 3; ++channel)
                sums[std::size_t(channel)] +=
                    pixels.at(x, y, pixels.channels >= 3 ? channel : 0) / scale * seen;
            sums[3] += seen * 255.0;
        }
    for (double &sum : sums)
        sum /= double(pixels.width) * pixels.height;
    return sums;
}

/** Empty when the mean colours of two pictures of one size are within a lossy codec's reach of each other. */
QString meanColourDifference(const Pixels &expected, const Pixels &got)
{
    // The means would hide a wrong size, because each is taken over its own picture's pixels.
    if (got.width != expected.width || got.height != expected.height)
        return "another size";
    const auto want = meanColour(expected), have = meanColour(got);
    // The first channel that is more than 12 levels off decides, and the text then shows all four.
    // A mean of 100 against 112 passes, 100 against 113 does not. Where a picture moves within the
    // frame does not show in a mean.
    for (std::size_t channel = 0; channel < 4; ++channel)
        if (std::abs(want[channel] - have[channel]) > 12)
            return QString("mean colour %1,%2,%3,%4 instead of %5,%6,%7,%8")
                .arg(have[0], 0, 'f', 0)
                .arg(have[1], 0, 'f', 0)
                .arg(have[2], 0, 'f', 0)
                .arg(have[3], 0, 'f', 0)
                .arg(want[0], 0, 'f', 0)
                .arg(want[1], 0, 'f', 0)
                .arg(want[2], 0, 'f', 0)
                .arg(want[3], 0, 'f', 0);
    return {};
}

/** What differs between the reference and the decoded DEST, in words; empty when nothing does. */
QString differenceOf(const Pixels &expected, const Pixels &got, const QString &target, int tolerance)
{
    // Has to come first: everything below reads both pictures at the coordinates of the reference,
    // and a smaller DEST would be read outside its samples.
    if (got.width != expected.width || got.height != expected.height)
        return QString("%1 x %2 pixels instead of %3 x %4")
            .arg(got.width)
            .arg(got.height)
            .arg(expected.width)
            .arg(expected.height);
    // Sixteen bits are compared only where the reference has them and the target can hold them. An
    // 8-bit source in a 16-bit DEST is compared at 8 bits, and so is a 16-bit source in a GIF.
    const int bits = expected.bits == 16 && holdsSixteenBits(target) ? 16 : 8;
    const Pixels want = normalised(expected, bits), have = normalised(got, bits);
    const int width = want.width, height = want.height, top = bits == 16 ? 65535 : 255;
    const Sampler plain = [&](int x, int y, int channel) { return int(have.at(x, y, channel)); };
    const int wrong = wrongPixels(want, plain, tolerance);
    if (wrong == 0)
        return {};

    // Asking again as if for a BMP compares at 8 bits, since "bmp" is not in holdsSixteenBits().
    // For the same reason bits is 8 in the inner call, so it cannot call itself once more. No
    // difference there means that only the low-order bits were lost.
    if (bits == 16 && differenceOf(expected, got, "bmp", tolerance).isEmpty())
        return "16-bit samples reduced to 8 bits";
    // Each sampler reads DEST at the place, or from the channel, where one well-known mistake
    // would have put the wanted sample. For a picture 7 rows high, "upside down" looks for row 0
    // in row 6. A match only gives the failure a better name: the pictures have already been found
    // to differ, so no entry here can turn a wrong DEST into a right one.
    const std::pair<const char *, Sampler> lookalikes[] = {
        {"upside down", [&](int x, int y, int channel) { return int(have.at(x, height - 1 - y, channel)); }},
        {"mirrored left to right",
         [&](int x, int y, int channel) { return int(have.at(width - 1 - x, y, channel)); }},
        {"turned 180 degrees",
         [&](int x, int y, int channel) { return int(have.at(width - 1 - x, height - 1 - y, channel)); }},
        {"red and blue swapped",
         [&](int x, int y, int channel) { return int(have.at(x, y, channel < 3 ? 2 - channel : 3)); }},
        {"inverted", [&](int x, int y, int channel) {
             return channel < 3 ? top - have.at(x, y, channel) : int(have.at(x, y, 3));
         }}};
    // The first entry that explains every pixel gives its name. Some pictures fit several, such as
    // one that looks the same mirrored, so the order of the table decides what the message says.
    for (const auto &[name, sampler] : lookalikes)
        if (wrongPixels(want, sampler, tolerance) == 0)
            return name;
    // The channel count is taken from got, not from have, because normalised() gives have an alpha
    // channel in any case. An odd count means that DEST came without alpha.
    if (wrongPixels(want, plain, tolerance, true) == 0)
        return got.channels % 2 ? "alpha lost, colours right" : "alpha wrong, colours right";

    // Finds the first wrong pixel from the top, row by row. The same call with the same arguments
    // counted at least one above, so the loops return before they run out. The percentage is a
    // whole number, so 5 of 1000 pixels show as 0 %, which is why the count stands beside it.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (differs(want, plain, x, y, tolerance))
                return QString("%1 % of pixels wrong (%2 of %3), the first at (%4, %5): %6 instead of %7")
                    .arg(wrong * 100 / (width * height))
                    .arg(wrong)
                    .arg(width * height)
                    .arg(x)
                    .arg(y)
                    .arg(samplesAt(have, x, y), samplesAt(want, x, y));
    return {};
}

} // namespace

// QTest columns carry only types known to Qt's meta-type system. The macro specialises a Qt
// template and so has to stand at global scope, outside the unnamed namespace that holds Expect.
Q_DECLARE_METATYPE(Expect)
Q_DECLARE_METATYPE(vips::VImage)

class ConverterVariantsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: initTestCase() runs once before the tests, init()
    // before each row of each test, and a slot ending in _data fills the table for the test it is
    // named after.
    void initTestCase();
    void init();
    void convertsEveryVariant_data();
    // Shares its body with refusesDamagedVariants(): both tables have the columns of addColumns(),
    // and what a row expects is in the row itself. A refusal may therefore stand in this table and
    // an exact conversion in the other.
    void convertsEveryVariant() { check(); }
    void refusesDamagedVariants_data();
    void refusesDamagedVariants() { check(); }
    void keepsEveryFrame_data();
    void keepsEveryFrame();
    void keepsPaletteColoursInGif_data();
    void keepsPaletteColoursInGif();
    void repeatsItsOutcomeOnDamagedJpeg2000_data();
    void repeatsItsOutcomeOnDamagedJpeg2000();
    void keepsEachWebpFrameAsGoodAsAStill();

private:
    // Follows m_folder, so a path built for one row points to a folder that is gone in the next.
    QString path(const QString &name) const { return m_folder->filePath(name); }
    void check();
    QString judge(const Written &file, const QString &target, Expect expect, const QString &reason = {},
                  const RunOptions &options = {});
    QString destProblem(const QString &dest, const Pixels &expected, const QString &target, int tolerance);

    // Held by pointer so that init() can replace it. QTemporaryDir deletes its folder with all its
    // contents when it is destroyed, so nothing has to be cleaned up after a failed row.
    std::unique_ptr<QTemporaryDir> m_folder;
};

namespace {

// The order of the columns is the order in which row() streams its values; changing one means
// changing the other. check() fetches them by these names.
void addColumns()
{
    QTest::addColumn<Written>("file");
    QTest::addColumn<QString>("target");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QString>("reason"); // what a refusal's line must say; empty: any reason
}

// The same variant may be listed for several targets: for all but png the target is added to the
// tag, which keeps the tags apart. The name is passed as an argument of the format, so a percent
// sign in it does no harm.
void row(const char *name, const Written &file, Expect expect = Expect::Exact, const QString &target = "png",
         const QString &reason = {})
{
    if (target == "png")
        QTest::newRow(name) << file << target << expect << reason;
    else
        QTest::addRow("%s, to %s", name, qPrintable(target)) << file << target << expect << reason;
}

/** A row the converter must refuse, saying why in words that contain reason. */
void refused(const char *name, const Written &file, const QString &reason)
{
    // The target is always png. A refusal that does not depend on a particular wording goes
    // through row() with Expect::Refused and an empty reason.
    row(name, file, Expect::Refused, "png", reason);
}

/** GIF and APNG animations whose frames cover a part of the canvas and are disposed every way. */
struct Animations
{
    // A frame's disposal shows only when the next frame is drawn, so each frame here that is
    // disposed to the background or to the previous picture has another one after it. A disposal
    // on the last frame would test nothing.
    AnimationVariant gifDisposals{
        .frames = {{},
                   {.left = 2, .top = 1, .width = 5, .height = 3, .dispose = Dispose::Background, .salt = 1},
                   {.salt = 2, .delay = 300},
                   {.left = 1, .top = 2, .width = 6, .height = 4, .dispose = Dispose::Previous, .salt = 3},
                   {.salt = 4},
                   {.left = 4, .top = 0, .width = 3, .height = 7, .dispose = Dispose::Background, .salt = 5},
                   {.left = 3, .top = 2, .width = 2, .height = 2, .salt = 6}}};
    // The rectangles meet the same right and bottom edges: 3 + 10, 8 + 5 and 12 + 1 are all 13,
    // and 2 + 5, 4 + 3 and 0 + 7 are all 7. Being off by one in clearing or restoring an area
    // shows there first.
    AnimationVariant gifAtTheBorders{
        .frames = {{.left = 3, .top = 2, .width = 10, .height = 5, .salt = 1},
                   {.left = 8, .top = 4, .width = 5, .height = 3, .dispose = Dispose::Background, .salt = 2},
                   {.left = 0, .top = 0, .width = 4, .height = 2, .dispose = Dispose::Previous, .salt = 3},
                   {.left = 12, .top = 0, .width = 1, .height = 7, .salt = 4}}};
    // The APNG specification has a first frame disposed to "previous" treated as disposed to the
    // background, since nothing came before it. The first frame here asks for just that. Later
    // frames mix replacing what is below them with blending over it, on the whole canvas and on
    // parts of it.
    AnimationVariant apngOps{
        .frames = {{.dispose = Dispose::Previous},
                   {.left = 2,
                    .top = 1,
                    .width = 5,
                    .height = 3,
                    .dispose = Dispose::Background,
                    .over = true,
                    .salt = 1,
                    .delay = 40},
                   {.dispose = Dispose::Previous, .over = true, .salt = 2, .delay = 250},
                   {.left = 1, .top = 2, .width = 6, .height = 4, .salt = 3},
                   {.left = 8, .top = 4, .width = 5, .height = 3, .over = true, .salt = 4},
                   {.over = true, .salt = 5}}};
};

/**
 * A long animation, each frame another picture shown for another time; some for no time at all or a hundredth
 * of a second, which some players take for a tenth.
 */
AnimationVariant longAnimation(int frames)
{
    // The salt makes each frame another picture. The delays run 0, 0, 10, 60, 0, 10, 120 and so
    // on: frame 3 has 3 % 3 = 0 and so 20 * 3 = 60.
    AnimationVariant variant;
    for (int frame = 0; frame < frames; ++frame)
        variant.frames.push_back({.salt = frame,
                                  .delay = frame % 3 == 1   ? 0
                                           : frame % 3 == 2 ? 10
                                                            : 20 * frame});
    return variant;
}

/** A long animation whose frames differ from the one before by a level of red, each in colours of its own. */
AnimationVariant shadedFrames(int frames)
{
    // The shade alternates 0, 1, 0, 1, so each frame differs from its neighbours but equals the
    // one two before it. Dropping a frame as a repeat of the one before is therefore wrong
    // throughout.
    AnimationVariant variant;
    for (int frame = 0; frame < frames; ++frame)
        variant.frames.push_back({.delay = 50, .shade = frame % 2});
    return variant;
}

/** A long animation of small frames moving over a first one, disposed every way, some drawing nothing new. */
AnimationVariant movingFrames(int frames)
{
    // The small frames stay within 12 columns and 6 rows: left is at most 8 and width at most 4,
    // top at most 3 and height at most 3. Frame 5 comes out at (5, 1), 2 x 3 pixels, with a salt
    // of 0 like the first frame and a delay of 30 + 10 * 1 = 40. Dispose(frame % 3) needs the
    // enumerators to have the values 0 to 2.
    AnimationVariant variant;
    variant.frames.push_back({.salt = 0, .delay = 50});
    for (int frame = 1; frame < frames; ++frame)
        variant.frames.push_back({.left = frame % 9,
                                  .top = frame % 4,
                                  .width = 1 + frame % 4,
                                  .height = 1 + frame % 3,
                                  .dispose = Dispose(frame % 3),
                                  .salt = frame % 5 == 0 ? 0 : frame,
                                  .delay = 30 + 10 * (frame % 4)});
    return variant;
}

} // namespace

void ConverterVariantsTest::initTestCase()
{
    startVips();
    // A failure in initTestCase() makes Qt Test skip all the tests, so a converter that was not
    // built is reported once with its path and not as a failure of each row.
    QVERIFY2(QFile::exists(converterPath()), qPrintable(converterPath()));
}

void ConverterVariantsTest::init()
{
    // Assigning the new folder destroys the old one and with it the files of the row before.
    // Without that, judge() would find them in its listing and report them as left behind.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void ConverterVariantsTest::convertsEveryVariant_data()
{
    // Columns have to exist before the first row is added.
    addColumns();
    const auto Exact = Expect::Exact, First = Expect::FirstFrame;
    const auto Refused = Expect::Refused;

    // TGA. Origins: 0 bottom left (the default), 1 bottom right, 2 top left, 3 top right.
    row("tga 2, 24-bit, bottom left", tga({}));
    row("tga 2, 24-bit, top left", tga({.origin = 2}));
    row("tga 2, 24-bit, bottom right", tga({.origin = 1}));
    row("tga 2, 24-bit, top right", tga({.origin = 3}));
    row("tga 2, 32-bit with alpha", tga({.depth = 32, .alpha = true}));
    // A fourth byte the header gives no attribute bits for: alpha when it varies, else nothing but filler.
    row("tga 2, 32-bit, no attribute bits, fourth byte 0",
        tga({.depth = 32, .fourthByte = FourthByte::Zero}));
    row("tga 2, 32-bit, no attribute bits, fourth byte 255",
        tga({.depth = 32, .fourthByte = FourthByte::Full}));
    row("tga 2, 32-bit, no attribute bits, alpha in the fourth byte",
        tga({.depth = 32, .fourthByte = FourthByte::Alpha}));
    row("tga 10, 32-bit, no attribute bits, alpha in the fourth byte",
        tga({.type = 10, .depth = 32, .fourthByte = FourthByte::Alpha}), Exact, "tif");
    row("tga 2, 15-bit", tga({.depth = 15}));
    row("tga 2, 16-bit without alpha", tga({.depth = 16}));
    row("tga 2, 16-bit with an alpha bit", tga({.depth = 16, .alpha = true}));
    row("tga 2, image ID field", tga({.id = "a picture of the batchconv tests"}));
    row("tga 3, 8-bit grey", tga({.type = 3, .depth = 8}));
    row("tga 3, grey and alpha", tga({.type = 3, .depth = 16, .alpha = true}));
    row("tga 1, palette of 24-bit entries", tga({.type = 1, .depth = 8}));
    row("tga 1, palette of 15-bit entries", tga({.type = 1, .depth = 8, .entryBits = 15}));
    row("tga 1, palette of 16-bit entries", tga({.type = 1, .depth = 8, .entryBits = 16}));
    row("tga 1, palette of 32-bit entries with alpha",
        tga({.type = 1, .depth = 8, .alpha = true, .entryBits = 32}));
    // The palette's first stored entry is number 5, so an index of 5 in the pixels means the first
    // colour in the file. A reader that ignores the offset takes each colour five entries too far
    // on.
    row("tga 1, first entry 5", tga({.type = 1, .depth = 8, .firstEntry = 5}));
    // A run may start in one row and end in the next, so the decoder has to count pixels over the
    // whole picture. The row after this one has the same picture with each run ending in its own
    // row.
    row("tga 10, 24-bit, runs across rows", tga({.type = 10}));
    row("tga 10, 24-bit, runs within rows", tga({.type = 10, .runsAcrossRows = false}));
    row("tga 10, 32-bit with alpha, top right", tga({.type = 10, .depth = 32, .alpha = true, .origin = 3}));
    row("tga 10, 16-bit with an alpha bit, top left",
        tga({.type = 10, .depth = 16, .alpha = true, .origin = 2}));
    row("tga 9, palette, first entry 5, image ID",
        tga({.type = 9, .depth = 8, .firstEntry = 5, .id = "runs of palette indices"}));
    row("tga 11, grey", tga({.type = 11, .depth = 8}));
    row("tga 11, grey and alpha, bottom right", tga({.type = 11, .depth = 16, .alpha = true, .origin = 1}));
    row("tga 2, 24-bit", tga({}), Exact, "bmp");
    row("tga 10, 32-bit with alpha", tga({.type = 10, .depth = 32, .alpha = true}), Exact, "tif");
    row("tga 3, 8-bit grey", tga({.type = 3, .depth = 8}), Exact, "ppm");

    // BMP: every header size, 24-bit.
    for (const int size : {12, 16, 24, 40, 52, 56, 64, 108, 124})
        row(qPrintable(QString("bmp 24-bit, %1-byte header").arg(size)), bmp({.headerSize = size}));
    row("bmp 1-bit palette", bmp({.bits = 1}));
    row("bmp 4-bit palette", bmp({.bits = 4}));
    row("bmp 8-bit palette", bmp({.bits = 8}));
    // An 8-bit BMP may have fewer than 256 palette entries. A reader that expects the full table
    // would take pixel bytes for colours.
    row("bmp 8-bit palette of 20 colours", bmp({.bits = 8, .coloursUsed = 20}));
    // The 12-byte header brings a palette of three-byte entries, where the later Windows headers
    // have four bytes per entry.
    row("bmp 1-bit, OS/2 v1 header", bmp({.headerSize = 12, .bits = 1}));
    row("bmp 4-bit, OS/2 v1 header", bmp({.headerSize = 12, .bits = 4}));
    row("bmp 8-bit, OS/2 v1 header", bmp({.headerSize = 12, .bits = 8}));
    row("bmp 4-bit, OS/2 v2 16-byte header", bmp({.headerSize = 16, .bits = 4}));
    row("bmp 8-bit, OS/2 v2 64-byte header", bmp({.headerSize = 64, .bits = 8}));
    // Without masks a 16-bit pixel has five bits for each colour. The next rows give green six
    // bits through the mask 0x07E0, so reading them as 555 would shift red and green.
    row("bmp 16-bit 555", bmp({.bits = 16}));
    row("bmp 16-bit bit fields 565",
        bmp({.bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}}));
    row("bmp 16-bit bit fields 565, v4 header",
        bmp({.headerSize = 108, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F, 0}}));
    row("bmp 16-bit bit fields 4444 with alpha, v5 header",
        bmp({.headerSize = 124, .bits = 16, .compression = 3, .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}}));
    row("bmp 32-bit", bmp({.bits = 32}));
    // Uncompressed 32-bit calls the fourth byte unused: alpha when it varies, else nothing but filler.
    row("bmp 32-bit, fourth byte 255", bmp({.bits = 32, .fourthByte = FourthByte::Full}));
    row("bmp 32-bit, alpha in the fourth byte", bmp({.bits = 32, .fourthByte = FourthByte::Alpha}));
    row("bmp 32-bit, alpha in the fourth byte, v5 header with a linked profile",
        bmp({.headerSize = 124, .bits = 32, .linkedProfile = true, .fourthByte = FourthByte::Alpha}));
    row("bmp 32-bit, alpha in the fourth byte, v5 header, top-down",
        bmp({.headerSize = 124, .bits = 32, .topDown = true, .fourthByte = FourthByte::Alpha}), Exact, "tif");
    row("bmp 32-bit bit fields", bmp({.bits = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF, 0}}));
    // The masks stand in the order red, green, blue, alpha, and a fourth mask of 0 means that
    // there is no alpha, as in the row above.
    const quint32 argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    row("bmp 32-bit bit fields with alpha, 56-byte header",
        bmp({.headerSize = 56, .bits = 32, .compression = 3, .masks = {argb[0], argb[1], argb[2], argb[3]}}));
    row("bmp 32-bit bit fields with alpha, v4 header", bmp({.headerSize = 108,
                                                            .bits = 32,
                                                            .compression = 3,
                                                            .masks = {argb[0], argb[1], argb[2], argb[3]}}));
    // Each mask is moved one channel against the usual order, with red in the top byte. A reader
    // that assumes the byte order and skips the masks gets wrong colours and a wrong alpha here.
    row("bmp 32-bit bit fields with alpha in the low byte, v5 header",
        bmp({.headerSize = 124,
             .bits = 32,
             .compression = 3,
             .masks = {0xFF000000, 0xFF0000, 0xFF00, 0xFF}}));
    row("bmp RLE8", bmp({.bits = 8, .compression = 1}));
    row("bmp RLE4", bmp({.bits = 4, .compression = 2}));
    row("bmp RLE8, OS/2 v2 64-byte header", bmp({.headerSize = 64, .bits = 8, .compression = 1}));
    // BMP stores its rows from the bottom up; a negative height in the header turns that round.
    row("bmp 24-bit, top-down", bmp({.topDown = true}));
    row("bmp 8-bit, top-down", bmp({.bits = 8, .topDown = true}));
    row("bmp 32-bit with alpha, v5 header, top-down", bmp({.headerSize = 124,
                                                           .bits = 32,
                                                           .compression = 3,
                                                           .masks = {argb[0], argb[1], argb[2], argb[3]},
                                                           .topDown = true}));
    // The header decides what the compression number means: 3 is bit fields after a Windows header
    // but Huffman 1D after the 64-byte OS/2 one, and 4 is RLE24 there. A reader that goes by the
    // number alone would take the coded data for something else, so the refusal has to name the
    // OS/2 method.
    refused("bmp OS/2 v2 Huffman 1D", bmp({.headerSize = 64, .bits = 1, .compression = 3}),
            "OS/2 Huffman compression is not supported");
    refused("bmp OS/2 v2 RLE24", bmp({.headerSize = 64, .bits = 24, .compression = 4}),
            "OS/2 RLE24 compression is not supported");
    row("bmp 8-bit palette", bmp({.bits = 8}), Exact, "tif");
    row("bmp 24-bit, 124-byte header", bmp({.headerSize = 124}), Exact, "ppm");
    row("bmp 32-bit with alpha, v4 header",
        bmp({.headerSize = 108, .bits = 32, .compression = 3, .masks = {argb[0], argb[1], argb[2], argb[3]}}),
        Exact, "bmp");

    // TIFF.
    for (const int bits : {1, 2, 4, 8, 16})
        row(qPrintable(QString("tiff grey %1-bit").arg(bits)), tiff({.bits = bits}));
    // In a min-is-white file 0 is white and the highest value black. Missing the tag gives a clean
    // negative, which differenceOf() reports as "inverted".
    row("tiff grey 1-bit, min-is-white", tiff({.photometric = PHOTOMETRIC_MINISWHITE, .bits = 1}));
    row("tiff grey 8-bit, min-is-white", tiff({.photometric = PHOTOMETRIC_MINISWHITE}));
    for (const int bits : {1, 4, 8})
        row(qPrintable(QString("tiff palette %1-bit").arg(bits)),
            tiff({.photometric = PHOTOMETRIC_PALETTE, .bits = bits}));
    // Kept as named variants because the targets further down and the compressions use them again.
    const TiffVariant rgb8{.photometric = PHOTOMETRIC_RGB, .samples = 3};
    const TiffVariant rgb16{.photometric = PHOTOMETRIC_RGB, .bits = 16, .samples = 3};
    const TiffVariant rgba{
        .photometric = PHOTOMETRIC_RGB, .samples = 4, .extraSample = EXTRASAMPLE_UNASSALPHA};
    row("tiff rgb 8-bit", tiff(rgb8));
    row("tiff rgb 16-bit", tiff(rgb16));
    row("tiff rgba 8-bit, unassociated alpha", tiff(rgba));
    // Associated alpha means that the colours are stored already multiplied by it. PNG holds them
    // unmultiplied, so they have to be divided back.
    row("tiff rgba 8-bit, associated alpha",
        tiff({.photometric = PHOTOMETRIC_RGB, .samples = 4, .extraSample = EXTRASAMPLE_ASSOCALPHA}));
    row("tiff grey and alpha 8-bit", tiff({.samples = 2, .extraSample = EXTRASAMPLE_UNASSALPHA}));
    row("tiff grey signed 8-bit", tiff({.sampleFormat = SAMPLEFORMAT_INT}));
    row("tiff grey signed 16-bit", tiff({.bits = 16, .sampleFormat = SAMPLEFORMAT_INT}));
    refused("tiff grey unsigned 32-bit", tiff({.bits = 32}), "32-bit integer samples is not supported");
    refused("tiff grey signed 32-bit", tiff({.bits = 32, .sampleFormat = SAMPLEFORMAT_INT}),
            "32-bit integer samples is not supported");
    // Floating point has no range a target holds without a guess (libvips takes RGB for linear light).
    row("tiff grey 32-bit float", tiff({.bits = 32, .sampleFormat = SAMPLEFORMAT_IEEEFP}), Refused);
    for (const char *target : {"png", "jpg", "tif", "webp", "ppm", "bmp"})
        row("tiff rgb 32-bit float",
            tiff({.photometric = PHOTOMETRIC_RGB,
                  .bits = 32,
                  .samples = 3,
                  .sampleFormat = SAMPLEFORMAT_IEEEFP}),
            Refused, target);
    row("tiff grey 12-bit", tiff({.bits = 12}), Exact);
    // A planar value of 2 stores all of red, then all of green, then all of blue, where the
    // default interleaves them pixel by pixel.
    row("tiff rgb 8-bit, separate planes", tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .planar = 2}));
    row("tiff rgba 8-bit, separate planes", tiff({.photometric = PHOTOMETRIC_RGB,
                                                  .samples = 4,
                                                  .extraSample = EXTRASAMPLE_UNASSALPHA,
                                                  .planar = 2}));
    row("tiff rgb 8-bit, tiles", tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .tiled = true}));
    row("tiff grey 16-bit, tiles", tiff({.bits = 16, .tiled = true}));
    row("tiff rgb 8-bit, tiles of separate planes",
        tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .planar = 2, .tiled = true}), Exact);
    const std::pair<const char *, int> compressions[] = {
        {"LZW", COMPRESSION_LZW}, {"deflate", COMPRESSION_ADOBE_DEFLATE}, {"PackBits", COMPRESSION_PACKBITS}};
    // Only the compression changes from row to row, so a failure of one row points to that codec.
    for (const auto &[name, compression] : compressions) {
        TiffVariant variant = rgb8;
        variant.compression = compression;
        row(qPrintable(QString("tiff rgb 8-bit, %1").arg(name)), tiff(variant));
    }
    // Predictor 2 stores each sample as its difference from the same channel of the pixel to the
    // left: 10, 12, 15 becomes 10, 2, 3. Unpacking the LZW data without adding the differences up
    // again gives a picture of the right size with wrong colours.
    row("tiff rgb 8-bit, LZW with horizontal predictor",
        tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .compression = COMPRESSION_LZW, .predictor = 2}));
    row("tiff rgb 16-bit, LZW with horizontal predictor", tiff({.photometric = PHOTOMETRIC_RGB,
                                                                .bits = 16,
                                                                .samples = 3,
                                                                .compression = COMPRESSION_LZW,
                                                                .predictor = 2}));
    row("tiff grey 1-bit, PackBits", tiff({.bits = 1, .compression = COMPRESSION_PACKBITS}));
    // With a subsampling of 2, each square of 2 x 2 pixels shares its two colour-difference
    // samples; with 1, each pixel has its own. Both are tried in strips and in tiles.
    for (const bool tiled : {false, true})
        for (const int subsampling : {1, 2})
            row(qPrintable(
                    QString("tiff JPEG YCbCr %1x%1, %2").arg(subsampling).arg(tiled ? "tiles" : "strips")),
                tiff({.photometric = PHOTOMETRIC_YCBCR,
                      .samples = 3,
                      .tiled = tiled,
                      .compression = COMPRESSION_JPEG,
                      .subsampling = subsampling}));
    // The fast build serves png, the companion ppm: an unknown tag reads the same on both.
    for (const char *target : {"png", "ppm"})
        row("tiff JPEG YCbCr 2x2 with a tag libtiff does not know",
            tiff({.photometric = PHOTOMETRIC_YCBCR,
                  .samples = 3,
                  .compression = COMPRESSION_JPEG,
                  .subsampling = 2,
                  .unknownTag = true}),
            Exact, target);
    row("tiff rgb 8-bit, 3 pages", tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .pages = 3}), First);
    // Old-style JPEG: one library makes a blank picture of its tiles, another refuses them.
    const TiffVariant oldJpegTiles{.photometric = PHOTOMETRIC_YCBCR,
                                   .samples = 3,
                                   .tiled = true,
                                   .compression = COMPRESSION_JPEG,
                                   .subsampling = 2,
                                   .relabelledAs = COMPRESSION_OJPEG};
    // The outcome must not depend on which writer DEST needs, so the same file is refused for each
    // of these targets.
    for (const char *target : {"png", "jpg", "tif", "gif", "webp", "avif", "ppm", "bmp"})
        row("tiff old-style JPEG, tiles", tiff(oldJpegTiles), Refused, target);
    row("tiff old-style JPEG, strips",
        tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .relabelledAs = COMPRESSION_OJPEG}), Refused);
    // A later page of that kind leaves the first to be converted alone, as a damaged one does.
    row("tiff JPEG YCbCr, tiles, 3 pages, the last old-style JPEG",
        tiff({.photometric = PHOTOMETRIC_YCBCR,
              .samples = 3,
              .tiled = true,
              .compression = COMPRESSION_JPEG,
              .subsampling = 2,
              .relabelledAs = COMPRESSION_OJPEG,
              .pages = 3}),
        First, "tif");
    row("tiff rgb 16-bit", tiff(rgb16), Exact, "tif");
    row("tiff rgba 8-bit, unassociated alpha", tiff(rgba), Exact, "tif");
    row("tiff grey 16-bit", tiff({.bits = 16}), Exact, "ppm");
    row("tiff palette 4-bit", tiff({.photometric = PHOTOMETRIC_PALETTE, .bits = 4}), Exact, "bmp");

    // PNM.
    for (int type = 1; type <= 6; ++type)
        row(qPrintable(QString("pnm P%1").arg(type)), pnm({.type = type}));
    row("pnm P1, digits without blanks", pnm({.type = 1, .separators = Separators::DigitsJoined}));
    for (int type = 1; type <= 6; ++type) {
        row(qPrintable(QString("pnm P%1 with comments").arg(type)),
            pnm({.type = type, .separators = Separators::Comments}));
        row(qPrintable(QString("pnm P%1 with generous separators").arg(type)),
            pnm({.type = type, .separators = Separators::Generous}));
    }
    // Types 1 and 4 are bitmaps and have no maxval. A maxval above 255 makes the raw types 5 and 6
    // use two bytes per sample, high byte first. 1000 also needs real scaling, since it is the
    // full range of neither depth.
    for (const int type : {2, 3, 5, 6})
        for (const int maxval : {1, 1000, 65535})
            row(qPrintable(QString("pnm P%1, maxval %2").arg(type).arg(maxval)),
                pnm({.type = type, .maxval = maxval}));
    row("pnm P6, maxval 65535", pnm({.type = 6, .maxval = 65535}), Exact, "tif");
    row("pnm P5", pnm({.type = 5}), Exact, "bmp");
    row("pnm P3, maxval 1000", pnm({.type = 3, .maxval = 1000}), Exact, "ppm");

    // GIF.
    row("gif87a, global palette", gif({.gif89a = false}));
    row("gif89a, global palette", gif({}));
    row("gif89a, local palette only", gif({.globalTable = false, .localTable = true}));
    row("gif89a, local palette over a global one", gif({.localTable = true}));
    row("gif89a, transparent index", gif({.transparent = true}));
    row("gif89a, interlaced", gif({.interlaced = true}));
    row("gif87a, interlaced, local palette", gif({.gif89a = false, .localTable = true, .interlaced = true}));
    row("gif89a, 2 colours", gif({.tableBits = 1}));
    row("gif89a, 256 colours", gif({.tableBits = 8}));
    row("gif89a, first frame smaller than the screen", gif({.smallFirstFrame = true}));
    row("gif89a, 3 frames with delays", gif({.frames = 3}), First);
    row("gif89a, transparent index", gif({.transparent = true}), Exact, "tif");
    row("gif89a, interlaced", gif({.interlaced = true}), Exact, "bmp");
    // A picture whose colours fit a palette keeps them exactly in a GIF.
    row("gif89a, global palette", gif({}), Exact, "gif");
    row("gif89a, 256 colours", gif({.tableBits = 8}), Exact, "gif");
    // With all 256 colours in use the palette of DEST has no entry to spare. A writer that sets
    // one aside for transparency has to give up a colour and fails the row.
    row("gif89a, 256 colours, every one shown", gif({.tableBits = 8, .everyColour = true}), Exact, "gif");
    row("gif89a, 256 colours, every one shown", gif({.tableBits = 8, .everyColour = true}), Exact, "png");
    row("gif89a, 256 colours, every one shown, transparent index",
        gif({.transparent = true, .tableBits = 8, .everyColour = true}), Exact, "gif");
    row("gif89a, transparent index", gif({.transparent = true}), Exact, "gif");
    row("gif89a, local palette only", gif({.globalTable = false, .localTable = true}), Exact, "gif");
    row("tiff palette 8-bit", tiff({.photometric = PHOTOMETRIC_PALETTE, .bits = 8}), Exact, "gif");
    row("tiff rgb 8-bit", tiff(rgb8), Exact, "gif");
    // GIF holds 8 bits, so the 16-bit reference is scaled down before the comparison, and the
    // colours have to fit one palette only at that depth.
    row("tiff rgb 16-bit", tiff(rgb16), Exact, "gif");
    row("pnm P5, maxval 65535", pnm({.type = 5, .maxval = 65535}), Exact, "gif");
    row("tiff grey 8-bit", tiff({}), Exact, "gif");
    row("tiff grey 1-bit", tiff({.bits = 1}), Exact, "gif");
    row("bmp 8-bit palette", bmp({.bits = 8}), Exact, "gif");
    row("bmp 4-bit palette", bmp({.bits = 4}), Exact, "gif");
    row("bmp 24-bit", bmp({}), Exact, "gif");
    row("pnm P6", pnm({}), Exact, "gif");
    row("pcx 8 bits, 256-colour palette", pcx({}), Exact, "gif");
    row("tga 1, palette of 24-bit entries", tga({.type = 1, .depth = 8}), Exact, "gif");
    // Transparency kept by every target that holds alpha, flattened onto white by the others.
    for (const char *target :
         {"png", "tif", "gif", "webp", "avif", "jxl", "tga", "ico", "bmp", "jpg", "ppm", "pcx"}) {
        // Squares of 16 pixels leave an inside of at least 10 x 10 beyond the reach of LossyEdge,
        // which is what makes one row fit exact and lossy targets alike. For jpg, ppm and pcx the
        // reference is flattened first.
        row("gif89a, transparent index, flat squares", gif({.transparent = true, .squares = 16}), Exact,
            target);
        row("gif89a, greys, transparent index, flat squares",
            gif({.transparent = true, .squares = 16, .grey = true}), Exact, target);
    }

    // APNG: an animation, whose first frame is all a one-frame target takes.
    const Animations animations;
    // A PNG's default image need not belong to its animation. With the flag off it is a picture of
    // its own, and taking it for the first frame has to show.
    AnimationVariant besideItsStill = animations.apngOps;
    besideItsStill.defaultIsFirstFrame = false;
    // The first frame of this animation starts at (3, 2), so three columns at the left and two
    // rows at the top are bare. The file has no transparent colour either, so the row settles what
    // DEST shows there.
    AnimationVariant smallOpaqueFirst = animations.gifAtTheBorders;
    smallOpaqueFirst.transparentColour = false;
    row("gif without a transparent colour, a small first frame", gifAnimation(smallOpaqueFirst), First);
    for (const char *target : {"png", "bmp", "tga"}) {
        row("apng, every dispose and blend op", apng(animations.apngOps), First, target);
        row("apng beside a still of its own", apng(besideItsStill), First, target);
    }

    // PCX.
    row("pcx 1 bit x 1 plane, version 0", pcx({.version = 0, .bits = 1}));
    // Version 3 stands for a PCX file without palette information.
    row("pcx 1 bit x 1 plane, version 3", pcx({.version = 3, .bits = 1}));
    // Four planes of one bit make a 4-bit palette index, one bit from each plane. With three
    // planes of 8 bits, further down, each line holds its reds, then its greens, then its blues.
    row("pcx 1 bit x 4 planes, version 2", pcx({.version = 2, .bits = 1, .planes = 4}));
    row("pcx 1 bit x 4 planes, version 5", pcx({.bits = 1, .planes = 4}));
    row("pcx 8 bits, 256-colour palette", pcx({}));
    row("pcx 8 bits x 3 planes", pcx({.planes = 3}));
    // A PCX count byte has its top two bits set and the length in the other six, so a run is at
    // most 63 bytes long.
    row("pcx 8 bits, runs of every length", pcx({.longRuns = true}));
    row("pcx 8 bits x 3 planes, runs of every length", pcx({.planes = 3, .longRuns = true}));
    row("pcx 8 bits, 256-colour palette", pcx({}), Exact, "tif");
    row("pcx 8 bits x 3 planes", pcx({.planes = 3}), Exact, "ppm");
    row("pcx 1 bit x 4 planes, version 2", pcx({.version = 2, .bits = 1, .planes = 4}), Exact, "bmp");
}

void ConverterVariantsTest::refusesDamagedVariants_data()
{
    addColumns();
    const auto Refused = Expect::Refused;

    row("tga 2, truncated", truncated(tga({})), Refused);
    row("tga 10, truncated", truncated(tga({.type = 10})), Refused);
    refused("tga 10, last run past the end", tga({.type = 10, .damage = Damage::RunPastEnd}),
            "a TGA run reaches past the end of the picture");
    refused("tga 9, last run past the end", tga({.type = 9, .depth = 8, .damage = Damage::RunPastEnd}),
            "a TGA run reaches past the end of the picture");
    row("tga 1, palette index out of range",
        tga({.type = 1, .depth = 8, .firstEntry = 5, .damage = Damage::IndexOutOfRange}), Refused);

    row("bmp 24-bit, truncated", truncated(bmp({})), Refused);
    row("bmp 4-bit, truncated", truncated(bmp({.bits = 4})), Refused);
    row("bmp RLE8, truncated", truncated(bmp({.bits = 8, .compression = 1})), Refused);
    refused("bmp RLE8, run past the row", bmp({.bits = 8, .compression = 1, .damage = Damage::RunPastRow}),
            "a run is longer than its row");
    refused("bmp RLE4, run past the row", bmp({.bits = 4, .compression = 2, .damage = Damage::RunPastRow}),
            "a run is longer than its row");
    refused("bmp RLE8, rows past the picture",
            bmp({.bits = 8, .compression = 1, .damage = Damage::RunPastEnd}),
            "a run reaches past the end of the picture");
    // The table has 16 entries while an 8-bit pixel can name 256, so an index of 16 or more has no
    // colour.
    row("bmp 8-bit, palette index out of range",
        bmp({.bits = 8, .coloursUsed = 16, .damage = Damage::IndexOutOfRange}), Refused);

    row("pcx 8 bits x 3 planes, truncated", truncated(pcx({.planes = 3})), Refused);
    // A run may go on across the end of a line: the bytes it stands for are the next line's.
    row("pcx 8 bits, runs across line ends", pcx({.damage = Damage::RunPastRow}), Expect::Exact);
    refused("pcx 8 bits, last run past the end", pcx({.damage = Damage::RunPastEnd}),
            "a run reaches past the end of the picture");
    row("pcx 8 bits, bytes per line short of the width", pcx({.damage = Damage::ShortLines}), Refused);

    row("pnm P6, truncated", truncated(pnm({})), Refused);
    row("pnm P3, truncated", truncated(pnm({.type = 3})), Refused);
    row("pnm P4, truncated", truncated(pnm({.type = 4})), Refused);

    row("gif, truncated in the first frame", truncated(gif({})), Refused);
    row("gif, palette index out of range", gif({.damage = Damage::IndexOutOfRange}), Refused);
    // Damage past the first frame still leaves that frame to be converted: status 6 with a note,
    // not a refusal.
    row("gif, damaged second frame", gif({.frames = 3, .damage = Damage::LaterFrame}), Expect::FirstFrame);

    // A copy of the animation that is used throughout; each row below changes its damage field in
    // a copy of its own, so a file has one kind of damage at a time.
    const AnimationVariant ops = Animations().apngOps;
    const std::pair<Damage, const char *> apngDamage[] = {
        {Damage::BadSequence, "apng, a sequence number out of order"},
        {Damage::OutsideCanvas, "apng, a frame past the canvas"},
        {Damage::MissingFrame, "apng, a frame missing"},
        {Damage::BadCrc, "apng, a CRC error in the last frame"}};
    for (const auto &[damage, name] : apngDamage) {
        AnimationVariant damaged = ops;
        damaged.damage = damage;
        // These targets take all the frames, so damage in any frame concerns them. The png row
        // further down takes the same CRC error and still gets its first frame.
        for (const char *target : {"gif", "tif", "webp"})
            row(name, apng(damaged), Refused, target);
    }
    // Only the frames converted are judged.
    AnimationVariant lastDamaged = ops;
    lastDamaged.damage = Damage::BadCrc;
    row("apng, a CRC error in the last frame", apng(lastDamaged), Expect::FirstFrame);

    row("tiff, strip offset past the end",
        tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .damage = Damage::StripOffsetPastEnd}), Refused);

    // 0xd2 is the third of the eight restart markers, which run from 0xd0 to 0xd7.
    refused("jpeg, garbage before a restart marker", jpegWithRestarts(true),
            "extraneous bytes before marker 0xd2");
}

// QVERIFY2 leaves only the function it stands in. As the last statement here, in a body that the
// two slots do nothing after, it ends the row.
void ConverterVariantsTest::check()
{
    QFETCH(Written, file);
    QFETCH(QString, target);
    QFETCH(Expect, expect);
    QFETCH(QString, reason);
    const QString verdict = judge(file, target, expect, reason);
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
}

QString ConverterVariantsTest::destProblem(const QString &dest, const Pixels &expected, const QString &target,
                                           int tolerance)
{
    // vips reads lazily: an error in the pixel data may appear only when the samples are fetched,
    // not when the file is opened. That is why both calls stand inside the try. An exception that
    // got out would end the whole test program and not just this row.
    try {
        const auto got = pixelsOf(decode(dest));
        if (!got)
            return "DEST holds samples of neither 8 nor 16 bits";
        const QString difference = differenceOf(expected, *got, target, tolerance);
        return difference.isEmpty() ? QString() : "DEST " + difference;
    } catch (const vips::VError &error) {
        return "DEST does not decode: " + QString(error.what()).simplified();
    }
}

/** What is wrong with the converter's answer to the file, in words; empty when nothing is. */
QString ConverterVariantsTest::judge(const Written &file, const QString &target, Expect expect,
                                     const QString &reason, const RunOptions &options)
{
    // The suffix of DEST is what tells the converter the format to write.
    const QString source = path(file.name), destName = "out." + target, dest = path(destName);
    writeFile(source, file.bytes);
    Pixels reference = file.picture();
    int tolerance = 0;
    // The test's writer cannot know the exact pixels of a lossy source, so libvips' decode of it
    // becomes the reference, with a small tolerance for another decoder's rounding.
    if (file.lossy) {
        reference = *pixelsOf(decode(source));
        tolerance = LossyTolerance;
    }
    // Comes after the choice of the reference, so that a decoded lossy source is flattened as
    // well.
    if (!holdsAlpha(target))
        reference = onWhite(reference);
    // An exact source to png is compared with tolerance 0, a lossy source to png with 2, and
    // either of them to webp with 40.
    if (isLossy(target))
        tolerance = std::max(tolerance, LossyTargetTolerance);
    const ConverterRun run = runConverter({source, "/convert=" + dest}, options);
    // Nothing else is looked at in these cases: without a regular exit neither the status nor
    // stderr says anything about the file.
    if (!run.finished || run.crashed)
        return run.finished ? "crashed" : "hung";

    // Dropping the folder's random name keeps the verdict short and the same from run to run. The
    // checks below look at run.errors itself, not at this shortened line.
    const QString line = QString(run.errors).replace(m_folder->path() + '/', "").trimmed();
    const QString said = QString("status %1, %2")
                             .arg(run.exitCode)
                             .arg(line.isEmpty() ? "stderr empty" : "stderr \"" + line + '"');
    QStringList problems;
    // Comparing the whole listing finds temporary files under any name, not just an unexpected
    // DEST.
    const auto leaves = [&](QStringList names) {
        names.sort();
        if (entriesOf(m_folder->path()) != names)
            problems << "the folder holds " + entriesOf(m_folder->path()).join(", ");
    };
    // Reports the first of the three rules that is broken. The limit of 200 leaves out the
    // newline, so a line of exactly 200 passes.
    const auto oneLine = [&] {
        if (run.errors.count('\n') != 1 || !run.errors.endsWith('\n'))
            problems << QString("%1 lines on stderr").arg(run.errors.count('\n'));
        else if (run.errors.size() - 1 > 200)
            problems << QString("a stderr line of %1 characters").arg(run.errors.size() - 1);
        else if (!run.errors.startsWith("i_view32.exe: "))
            problems << "stderr not of the form \"i_view32.exe: FILE: reason\"";
    };
    // Statuses 0 and 6 both stand for a DEST that was written; 6 says that frames were left out.
    // Any other status is a refusal.
    const bool wrote = run.exitCode == 0 || run.exitCode == 6;

    if (expect == Expect::FirstFrame) {
        // The number is the count of frames in the source: a GIF of three frames has to be
        // answered with "only the first of 3 frames".
        const QString note = QString("only the first of %1 frames").arg(file.frames.size());
        if (run.exitCode != 6) {
            problems << "expected status 6 and the first frame";
        } else {
            oneLine();
            if (!run.errors.contains(note))
                problems << "stderr does not say \"" + note + '"';
        }
    } else if (expect == Expect::Refused) {
        if (wrote) {
            problems << "expected a refusal";
        } else {
            // Only the source may be left in the folder, which rules out a half-written DEST. An
            // empty reason is contained in any text, so the check below it then passes whatever
            // the line says.
            oneLine();
            leaves({file.name});
            if (!run.errors.contains(reason.toUtf8()))
                problems << "stderr does not say \"" + reason + '"';
        }
    } else if (run.exitCode != 0) {
        problems << "expected status 0 and exact pixels";
    } else if (!run.errors.isEmpty()) {
        problems << "expected nothing on stderr";
    }
    // Depends on what the converter did, not on what the row expects. A file that should have been
    // refused still has its DEST compared, and the verdict says whether that picture was wrong or
    // exact.
    if (wrote) {
        leaves({file.name, destName});
        if (const QString problem = destProblem(dest, reference, target, tolerance); !problem.isEmpty())
            problems << problem;
        else if (expect == Expect::Refused)
            problems << "DEST exact";
    }
    // The status and the stderr line are added only when something is wrong, and all the problems
    // go into one message.
    return problems.isEmpty() ? QString() : said + ": " + problems.join("; ");
}

void ConverterVariantsTest::keepsEveryFrame_data()
{
    QTest::addColumn<Written>("file");
    QTest::addColumn<QString>("target");
    // Per sample; -1: lossy, which halves the colour resolution of a picture this small, so each frame's mean
    // colour is compared instead, enough to tell the frames and their order apart.
    QTest::addColumn<int>("tolerance");

    const Written animation = gif({.frames = 3});
    const Written pages = tiff({.photometric = PHOTOMETRIC_RGB, .samples = 3, .pages = 3});
    // gif, tif and webp all hold several frames, so status 0 with every frame is expected here,
    // where png got status 6 and the first frame.
    QTest::newRow("gif to gif") << animation << "gif" << 0;
    QTest::newRow("gif to tif") << animation << "tif" << 0;
    QTest::newRow("gif to webp, an animation") << animation << "webp" << -1;
    QTest::newRow("tiff to tif") << pages << "tif" << 0;
    QTest::newRow("tiff to gif") << pages << "gif" << 0;
    // The first frame's transparent square stays transparent; the later frames' show the frame before.
    const Written transparent = gif({.transparent = true, .frames = 3, .squares = 16});
    QTest::newRow("transparent gif to gif") << transparent << "gif" << 0;
    QTest::newRow("transparent gif to tif") << transparent << "tif" << 0;
    QTest::newRow("transparent gif to webp") << transparent << "webp" << LossyTargetTolerance;

    const Animations animations;
    AnimationVariant apngBesideItsStill = animations.apngOps;
    apngBesideItsStill.defaultIsFirstFrame = false;
    AnimationVariant apngDeep = animations.apngOps;
    apngDeep.sixteenBits = true;
    AnimationVariant apngHalfSeen = animations.apngOps;
    apngHalfSeen.partialAlpha = true;
    AnimationVariant opaqueDisposals = animations.gifDisposals;
    opaqueDisposals.transparentColour = false;
    AnimationVariant opaqueBorders = animations.gifAtTheBorders;
    opaqueBorders.transparentColour = false;
    // Frames 2, 3 and 4 become the same picture, each shown for 10 ms. A converter may store them
    // as one frame, and keepsEveryFrame() then merges its own list before comparing.
    AnimationVariant repeated = longAnimation(9);
    repeated.frames[3] = repeated.frames[4] = repeated.frames[2];
    const std::pair<const char *, Written> sources[] = {
        {"gif disposed to background and previous", gifAnimation(animations.gifDisposals)},
        {"gif without a transparent colour, disposed every way", gifAnimation(opaqueDisposals)},
        {"gif frames at the canvas' borders", gifAnimation(animations.gifAtTheBorders)},
        {"gif without a transparent colour, frames at the borders", gifAnimation(opaqueBorders)},
        {"gif of 31 frames", gifAnimation(longAnimation(31))},
        {"gif of 31 small frames moving", gifAnimation(movingFrames(31))},
        {"gif with repeated frames", gifAnimation(repeated)},
        {"apng, every dispose and blend op", apng(animations.apngOps)},
        {"apng beside a still of its own", apng(apngBesideItsStill)},
        {"apng of 31 frames", apng(longAnimation(31))},
        {"apng of 16-bit samples", apng(apngDeep)},
        {"apng of 31 small frames moving", apng(movingFrames(31))},
    };
    // Twelve sources and three targets make 36 rows. The first letter picks out webp, the lossy
    // one, and gives it the comparison by mean colour.
    for (const auto &[name, file] : sources)
        for (const char *target : {"gif", "tif", "webp"})
            QTest::addRow("%s, to %s", name, target)
                << file << QString(target) << (target[0] == 'w' ? -1 : 0);
    // A lossy encoder may take a frame this close to the one before for the same; the others may not. The
    // level itself is what a GIF writer's palette may lose.
    const Written shaded = gifAnimation(shadedFrames(31));
    QTest::newRow("gif of 31 frames a level apart, to gif") << shaded << "gif" << 1;
    QTest::newRow("gif of 31 frames a level apart, to tif") << shaded << "tif" << 0;
    // Blended in real numbers here, in whole levels by the converter.
    QTest::newRow("apng, partial alpha blended over, to tif") << apng(apngHalfSeen) << "tif" << 1;
}

void ConverterVariantsTest::keepsEveryFrame()
{
    QFETCH(Written, file);
    QFETCH(QString, target);
    QFETCH(int, tolerance);

    const QString source = path(file.name), dest = path("out." + target);
    writeFile(source, file.bytes);
    const ConverterRun run = runConverter({source, "/convert=" + dest});
    // Anything on stderr fails the row too, since these targets can hold all the frames and there
    // is nothing to report.
    QVERIFY2(run.exitCode == 0 && run.errors.isEmpty(),
             qPrintable(QString("status %1: %2").arg(run.exitCode).arg(run.errors)));

    // With n = -1 libvips loads all pages as one tall picture, each below the one before, so frame
    // k starts at row k * height. copy_memory() decodes it once, and the many extracts below read
    // from memory.
    const VImage all =
        VImage::new_from_file(QFile::encodeName(dest).constData(), VImage::option()->set("n", -1))
            .copy_memory();
    // Every frame, or frames that show the same picture merged into one that lasts as long as they did.
    std::vector<Pixels> frames = file.frames;
    std::vector<int> delays = file.delays;
    // WebP's writer stores a frame shown for 10 ms or less as 100 ms, as players show it.
    if (target == "webp")
        for (int &delay : delays)
            delay = delay <= 10 ? 100 : delay;
    const int pages = vips_image_get_n_pages(all.get_image()), height = file.picture().height;
    // Merging is tried only when the counts differ, so a converter that keeps repeated frames
    // passes as well as one that joins them. Pages without delays, as in a TIFF, are never merged:
    // each has to be there. The adjustment of short delays comes first, so that merged frames add
    // up the times WebP really stores.
    if (pages != int(frames.size()) && !delays.empty())
        mergeRepeatedFrames(frames, delays);
    QVERIFY2(pages == int(frames.size()),
             qPrintable(QString("DEST holds %1 of %2 frames").arg(pages).arg(file.frames.size())));
    // After the check above, pages and frames have the same length, so one index serves both.
    for (int frame = 0; frame < pages; ++frame) {
        const auto got = pixelsOf(all.extract_area(0, frame * height, all.width(), height));
        QVERIFY(got);
        const QString difference = tolerance >= 0 ? differenceOf(frames[frame], *got, target, tolerance)
                                                  : meanColourDifference(frames[frame], *got);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("frame %1: %2").arg(frame + 1).arg(difference)));
    }
    // Read back whole, as a caller that deletes the source has it checked.
    const ConverterRun checked = runConverter({source, "/convert=" + path("checked." + target)},
                                              RunOptions().with("IVIEW_SAFE_OUTPUT=1"));
    QVERIFY2(checked.exitCode == 0, qPrintable(checked.errors));
    // TIFF carries no delays to compare. The file named variant.gif is held to the fixed times
    // 100, 200 and 300 ms; the others to the list that may have been merged above.
    if (target == "gif" || target == "webp") {
        if (file.name == "variant.gif")
            QCOMPARE(all.get_array_int("delay"), std::vector<int>({100, 200, 300}));
        else if (!delays.empty())
            QCOMPARE(all.get_array_int("delay"), delays);
    }
}

namespace {

/** The peak signal-to-noise ratio of a picture's colours against the reference's, in dB. */
double psnr(const VImage &reference, const VImage &got)
{
    // Takes bands 0 to 2 and leaves alpha out, so a picture with an alpha band can be compared
    // with one without. In floating point the differences keep their sign until they are squared.
    const VImage difference =
        reference.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT) -
        got.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT);
    const double meanSquare = (difference * difference).avg();
    // A mean square of 4, about 2 levels off, gives 10 * log10(65025 / 4) = 42.1 dB. The lower
    // bound of 1e-9 keeps the result finite for identical pictures, at about 138 dB.
    return 10 * std::log10(255.0 * 255.0 / std::max(meanSquare, 1e-9));
}

} // namespace

void ConverterVariantsTest::keepsEachWebpFrameAsGoodAsAStill()
{
    // Smooth colours brightening over five frames, each encoded as well as it would be alone: no part of a
    // frame is left showing the one before where it changed by less than the encoder's loss.
    constexpr int Width = 96, Height = 64, Frames = 5, Step = 4;
    // Band 0 of the picture holds each pixel's x and band 1 its y, which makes the smooth ramps of
    // the scene.
    const VImage xy = VImage::xyz(Width, Height);
    // The brightest samples are 2 * 95 = 190, 3 * 63 = 189 and 95 + 63 = 158. The last frame adds
    // 4 * 4 = 16 and reaches 206, so no frame is clipped at 255 and each differs from the one
    // before by the same step everywhere.
    const VImage scene =
        (xy[0] * 2).bandjoin(xy[1] * 3).bandjoin(xy[0] + xy[1]).cast(VIPS_FORMAT_UCHAR).copy_memory();
    std::vector<VImage> frames;
    for (int frame = 0; frame < Frames; ++frame)
        frames.push_back((scene + Step * frame)
                             .cast(VIPS_FORMAT_UCHAR)
                             .bandjoin_const({255})
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                             .copy_memory());
    // One picture across stacks the frames into a strip of 5 * 64 = 320 rows.
    VImage animation = VImage::arrayjoin(frames, VImage::option()->set("across", 1)).copy_memory();
    // The page height makes tiffsave write the strip as five pages. Without it the source would be
    // a single picture 320 rows high.
    animation.set(VIPS_META_PAGE_HEIGHT, Height);
    const QString source = path("frames.tif"), dest = path("frames.webp");
    animation.tiffsave(QFile::encodeName(source).constData());
    const ConverterRun run = runConverter({source, "/jpgq=75", "/convert=" + dest});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const VImage all =
        VImage::new_from_file(QFile::encodeName(dest).constData(), VImage::option()->set("n", -1))
            .copy_memory();
    // Comes before the extracts below, which would reach outside the picture if a frame were
    // missing.
    QCOMPARE(all.height(), Height * Frames);

    for (int frame = 0; frame < Frames; ++frame) {
        const QString still = path(QString("still%1.tif").arg(frame)),
                      stillDest = path(QString("still%1.webp").arg(frame));
        frames[frame].tiffsave(QFile::encodeName(still).constData());
        // The still is encoded with the same quality setting as the animation, so the only
        // difference between the two is the company of the other frames.
        QCOMPARE(runConverter({still, "/jpgq=75", "/convert=" + stillDest}).exitCode, 0);
        const double alone = psnr(frames[frame], decode(stillDest));
        const double inAnimation = psnr(frames[frame], all.extract_area(0, frame * Height, Width, Height));
        // The frame may be up to 1 dB worse than its still: with 40 dB alone it has to be above 39
        // dB. Comparing with the still and not with a fixed figure leaves the encoder's own loss
        // out of the judgement.
        QVERIFY2(inAnimation > alone - 1.0,
                 qPrintable(QString("frame %1: %2 dB in the animation, %3 dB alone")
                                .arg(frame + 1)
                                .arg(inAnimation, 0, 'f', 1)
                                .arg(alone, 0, 'f', 1)));
    }
}

void ConverterVariantsTest::keepsPaletteColoursInGif_data()
{
    QTest::addColumn<VImage>("picture");
    // Rows from the top that DEST holds exactly; 0: the GIF saver's quantising takes all.
    QTest::addColumn<int>("exactRows");

    // Dividing by 64 and rounding down leaves the levels 0 to 3, and 4 * 4 * 4 = 64 colours.
    // Multiplied by 85 further down they become 0, 85, 170 and 255.
    const VImage levels =
        (photo(640, 480) / 64).floor(); // 4 levels of each of red, green and blue: 64 colours
    // The arithmetic leaves floating-point samples, so the picture is cast back to 8 bits and
    // marked as sRGB.
    const VImage eightBit = [](const VImage &picture) {
        return picture.cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    }(levels * 85);
    // The source of the coarser pictures below and, unreduced, of the part that has too many
    // colours for a palette.
    const VImage many = photo(640, 480);
    // 256 colours: red and green in 8 levels, blue in 4. Big enough for the codes to fill the table many
    // times.
    const VImage all = VImage::bandjoin({((many[0] / 32).floor() * 36).cast(VIPS_FORMAT_UCHAR),
                                         ((many[1] / 32).floor() * 36).cast(VIPS_FORMAT_UCHAR),
                                         ((many[2] / 64).floor() * 85).cast(VIPS_FORMAT_UCHAR)})
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // Stripes 40 columns wide: columns 0 to 39 get 0 and are transparent, 40 to 79 get 255, and so
    // on in turn.
    const VImage alpha = ((VImage::xyz(640, 480)[0] / 40).floor() % 2 * 255).cast(VIPS_FORMAT_UCHAR);
    QTest::newRow("64 colours, 640 x 480") << eightBit << 480;
    QTest::newRow("up to 256 colours, 640 x 480") << all << 480;
    QTest::newRow("64 colours and transparency") << eightBit.bandjoin(alpha) << 480;
    // alpha * 0 + 255 keeps the band but makes every pixel opaque. The next row does the same with
    // up to 256 colours, where an entry set aside for a transparency that never occurs could cost
    // a colour.
    QTest::newRow("64 colours, wholly opaque alpha") << eightBit.bandjoin(alpha * 0 + 255) << 480;
    QTest::newRow("up to 256 colours, wholly opaque alpha") << all.bandjoin(alpha * 0 + 255) << 480;
    QTest::newRow("grey, 1 x 1") << VImage::black(1, 1).copy(
                                        VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W)) +
                                        77
                                 << 1;
    // The colours overflow after 200 rows: the saver's quantising takes the rows read so far and the rest.
    QTest::newRow("64 colours above a photo")
        << eightBit.insert(many.extract_area(0, 0, 640, 280), 0, 200) << 0;
}

void ConverterVariantsTest::keepsPaletteColoursInGif()
{
    QFETCH(VImage, picture);
    QFETCH(int, exactRows);
    const QString source = path("palette.png"), dest = path("out.gif");
    // Some of the rows, such as those with the computed opaque alpha, are no longer 8-bit after
    // their arithmetic; the cast makes the PNG an 8-bit one in each case.
    savePicture(picture.cast(VIPS_FORMAT_UCHAR), source);
    // Read back as for a deletion: a picture with an alpha band must come back with one.
    const ConverterRun run =
        runConverter({source, "/convert=" + dest}, RunOptions().with("IVIEW_SAFE_OUTPUT=1"));
    QVERIFY2(run.exitCode == 0 && run.errors.isEmpty(),
             qPrintable(QString("status %1: %2").arg(run.exitCode).arg(run.errors)));
    const VImage got = decode(dest);
    QCOMPARE(got.width(), picture.width());
    QCOMPARE(got.height(), picture.height());
    // Exact colours cannot be asked for once the whole picture has been quantised. The top 200
    // rows still have to be close to the source, which shows that rows read before the overflow
    // were not lost.
    if (exactRows == 0) {
        QVERIFY2(difference(got.extract_area(0, 0, 640, 200), decode(source).extract_area(0, 0, 640, 200)) <
                     4,
                 "the rows read before the colours overflowed are not in DEST");
        return;
    }
    // The reference is the saved PNG read back through the same decode() and pixelsOf() as DEST.
    const auto want = pixelsOf(decode(source).extract_area(0, 0, picture.width(), exactRows));
    const auto have = pixelsOf(got.extract_area(0, 0, picture.width(), exactRows));
    QVERIFY(want && have);
    // Tolerance 0 allows no change of colour. Under full transparency only the alpha is compared,
    // since a GIF's transparent index keeps no colour.
    const QString difference = differenceOf(*want, *have, "gif", 0);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void ConverterVariantsTest::repeatsItsOutcomeOnDamagedJpeg2000_data()
{
    QTest::addColumn<Written>("file");
    QTest::addColumn<Expect>("expect");
    const auto Refused = Expect::Refused;
    // The counterpart to the rows below: the same kind of file converts when nothing is wrong with
    // it, so a refusal there comes from the damage and not from the format.
    QTest::newRow("undamaged") << jpeg2000(Jpeg2000Damage::None) << Expect::Exact;
    QTest::newRow("offset in its grid") << jpeg2000(Jpeg2000Damage::OffsetInGrid) << Refused;
    QTest::newRow("cut at a tile") << jpeg2000(Jpeg2000Damage::CutAtTile) << Refused;
    QTest::newRow("cut at a tile, end marker") << jpeg2000(Jpeg2000Damage::CutAtTileEnded) << Refused;
    QTest::newRow("cut inside a tile") << jpeg2000(Jpeg2000Damage::CutInTile) << Refused;
    QTest::newRow("a tile missing") << jpeg2000(Jpeg2000Damage::MissingTile) << Refused;
    QTest::newRow("open last tile part, cut") << jpeg2000(Jpeg2000Damage::OpenLastPart) << Refused;
    QTest::newRow("no end marker") << jpeg2000(Jpeg2000Damage::NoEnd) << Refused;
}

void ConverterVariantsTest::repeatsItsOutcomeOnDamagedJpeg2000()
{
    QFETCH(Written, file);
    QFETCH(Expect, expect);
    // Memory the decoder never fills holds other bytes in each run: glibc fills what it hands out with the
    // complement of MALLOC_PERTURB_.
    std::optional<QByteArray> firstBytes;
    // 85 is 01010101 in binary and 170 is 10101010. Each bit of memory that is never filled
    // therefore differs between the two runs, and a picture made from such bytes cannot come out
    // the same twice.
    for (const char *perturb : {"MALLOC_PERTURB_=85", "MALLOC_PERTURB_=170"}) {
        const QString verdict = judge(file, "png", expect, {}, RunOptions().with(perturb));
        QVERIFY2(verdict.isEmpty(), qPrintable(QString(perturb) + ": " + verdict));
        QFile dest(path("out.png"));
        // After a refusal there is no out.png to open, and the bytes are empty in both runs.
        const QByteArray bytes = dest.open(QIODevice::ReadOnly) ? dest.readAll() : QByteArray();
        dest.close();
        // Both runs share one folder. A DEST left from the first would be there before the second
        // starts and could be taken for its output.
        QFile::remove(path("out.png"));
        // The optional tells the first run, which has nothing to compare with, from a run that
        // wrote no DEST and left empty bytes.
        if (firstBytes)
            QVERIFY2(bytes == *firstBytes, "DEST differs from run to run");
        firstBytes = bytes;
    }
}

// Provides a QCoreApplication but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(ConverterVariantsTest)
#include "tst_converter_variants.moc"
