/*
 * Builds small GIF and APNG animations byte by byte, together with the pixels and delays a reader
 * should get from them. Colours and stripe patterns come from shared functions, so the encoded
 * bytes and the expected pictures start from the same frames but take separate paths: one through
 * the chunk and block writers, the other through a canvas that draws, blends and disposes in real
 * RGBA. An APNG can be damaged on purpose; the damage goes into the file and not into the expected
 * frames. Frames pass through placed() before they are drawn or written.
 */
#include "animationwriters.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace iview::test {

namespace {

using Rgba = std::array<int, 4>;

constexpr int Colours = 16;
constexpr int Transparent = 3; // the index of the one transparent colour

/**
 * The 16 colours every frame draws with, far apart; one transparent unless all are opaque, and with partial
 * alpha a few more.
 */
Rgba colour(int index, bool partialAlpha, bool opaque = false)
{
    // Indices 0, 4, 8 and 12 stay opaque even with partial alpha. The last entry serves 7, 11 and
    // 15, as index 3 is already taken by the transparent colour.
    static constexpr int PartialAlphas[] = {255, 128, 51, 230};
    const int alpha = opaque ? 255 : index == Transparent ? 0 : partialAlpha ? PartialAlphas[index % 4] : 255;
    // Index 1 gives 70, 190, 206. The highest red is 247, at index 14, so a frame's shade above 8
    // would leave the range of a byte.
    return {(index * 53 + 17) & 255, (index * 101 + 89) & 255, (index * 199 + 7) & 255, alpha};
}

/** A frame's colour indices: diagonal stripes that move with the salt, every colour among them. */
std::vector<int> frameIndices(int width, int height, int salt)
{
    // Stored row by row, so the index of a pixel is at y * width + x. At x 4, y 1 and salt 1 it is
    // 4 + 2 + 5 = 11. Salts 16 apart give the same stripes.
    std::vector<int> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back((x + 2 * y + 5 * salt) % Colours);
    return indices;
}

AnimationFrame placed(AnimationFrame frame, const AnimationVariant &variant)
{
    // Width 0 stands for the rest of the canvas right of and below the frame's corner, and any
    // height given with it is replaced. On a canvas 40 wide, a frame with left 10 becomes 30 wide.
    if (frame.width == 0) {
        frame.width = variant.width - frame.left;
        frame.height = variant.height - frame.top;
    }
    return frame;
}

/** The canvas as the formats define it: RGBA, cleared to transparent black. */
class Canvas
{
public:
    Canvas(int width, int height) : m_width(width), m_height(height), m_samples(width * height) {}

    // Without over, a source pixel replaces the one below even where it is transparent. The frame
    // has to lie within the canvas, since at() checks no bounds.
    void draw(const AnimationFrame &frame, const std::vector<int> &indices, bool over, bool partialAlpha,
              bool opaque)
    {
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                Rgba source = colour(indices[std::size_t(y) * frame.width + x], partialAlpha, opaque);
                source[0] += frame.shade;
                Rgba &target = at(frame.left + x, frame.top + y);
                target = over ? blended(source, target) : source;
            }
    }

    void clear(const AnimationFrame &frame)
    {
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                at(frame.left + x, frame.top + y) = {0, 0, 0, 0};
    }

    Pixels pixels() const
    {
        Pixels pixels{m_width, m_height, 4, 8, {}};
        for (const Rgba &sample : m_samples)
            for (int channel : sample)
                pixels.samples.push_back(quint16(channel));
        return pixels;
    }

private:
    Rgba &at(int x, int y) { return m_samples[std::size_t(y) * m_width + x]; }

    /** Source over destination, as APNG defines it, in real numbers. */
    static Rgba blended(const Rgba &source, const Rgba &below)
    {
        // Settles the cases that need no mixing. It also keeps two fully transparent pixels away
        // from the division below, where out would be 0.
        if (source[3] == 255 || below[3] == 0)
            return source[3] == 0 ? below : source;
        if (source[3] == 0)
            return below;
        // Alpha 51 over alpha 51 gives 0.2 and 0.2 * 0.8 = 0.16, so out is 0.36 and the resulting
        // alpha 92. A channel of 100 over 200 becomes (20 + 32) / 0.36, rounded to 144.
        const double alpha = source[3] / 255.0, under = below[3] / 255.0 * (1 - alpha);
        const double out = alpha + under;
        Rgba result{};
        for (int channel = 0; channel < 3; ++channel)
            result[channel] = int(std::lround((source[channel] * alpha + below[channel] * under) / out));
        result[3] = int(std::lround(out * 255));
        return result;
    }

    int m_width, m_height;
    std::vector<Rgba> m_samples;
};

/** Every frame as the canvas shows it, in order. */
std::vector<Pixels> composed(const AnimationVariant &variant, bool gif)
{
    Canvas canvas(variant.width, variant.height);
    std::vector<Pixels> shown;
    for (std::size_t i = 0; i < variant.frames.size(); ++i) {
        const AnimationFrame frame = placed(variant.frames[i], variant);
        // Taken before drawing, for a frame that is disposed to the previous canvas. Disposal runs
        // after the picture is stored, so it affects the next frame and not this one.
        const Canvas before = canvas;
        // GIF pixels are either transparent or opaque, so its frames are drawn over the canvas
        // whatever frame.over says, and partial alpha is ignored. Without a transparent colour
        // index 3 is drawn opaque.
        canvas.draw(frame, frameIndices(frame.width, frame.height, frame.salt), gif || frame.over,
                    variant.partialAlpha && !gif, gif && !variant.transparentColour);
        shown.push_back(canvas.pixels());
        // APNG: a first frame disposed to the previous canvas is cleared instead.
        if (frame.dispose == Dispose::Background || (frame.dispose == Dispose::Previous && i == 0 && !gif))
            canvas.clear(frame);
        else if (frame.dispose == Dispose::Previous)
            canvas = before;
    }
    return shown;
}

// Low byte first, as GIF wants it: 300 becomes 2C 01. PNG numbers go through big16() and big32()
// instead.
void put16(QByteArray &bytes, int value)
{
    bytes += char(value & 0xFF);
    bytes += char(value >> 8 & 0xFF);
}

/** GIF's LZW data: every index a code of its own, cleared often enough that the code width never grows. */
QByteArray gifData(const std::vector<int> &indices)
{
    // Indices are codes 0 to 15, Clear is 16 and the end code 17, each written in 5 bits.
    constexpr int MinimumCodeSize = 4, Clear = 1 << MinimumCodeSize, Width = MinimumCodeSize + 1;
    QByteArray codes;
    quint32 buffer = 0;
    int count = 0;
    // Packs codes from the lowest bit up. Clear followed by index 3 makes 16 | 3 << 5 = 0x70 as
    // the first byte, with two bits left over for the next code.
    const auto put = [&](int code) {
        buffer |= quint32(code) << count;
        for (count += Width; count >= 8; count -= 8, buffer >>= 8)
            codes += char(buffer & 0xFF);
    };
    put(Clear);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // A decoder adds a table entry for each code after the first, from 18 on. After 14 indices
        // it has reached 30; going on until 31 is filled would make it read 6 bits per code.
        if (i > 0 && i % (Clear - 2) == 0)
            put(Clear);
        put(indices[i]);
    }
    put(Clear + 1);
    if (count > 0)
        codes += char(buffer & 0xFF);
    QByteArray blocks(1, char(MinimumCodeSize));
    // A block's length has to fit one byte, so the codes are split at 255. The zero byte appended
    // at the end closes the list of blocks.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        blocks += char(block.size());
        blocks += block;
    }
    return blocks + '\0';
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and flip the upper 24 bits too.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

QByteArray big32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray big16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const char *type, const QByteArray &data, bool badCrc = false)
{
    // The length counts the data alone, while the checksum covers type and data. A bad checksum
    // differs in its lowest bit, so everything else in the chunk stays readable.
    const QByteArray body = QByteArray(type) + data;
    return big32(quint32(data.size())) + body + big32(crc32(body) ^ (badCrc ? 1 : 0));
}

/** A frame's pixels as PNG stores them: each row behind filter byte 0, compressed with zlib. */
QByteArray pngData(const AnimationFrame &frame, bool partialAlpha, bool sixteenBits = false)
{
    const std::vector<int> indices = frameIndices(frame.width, frame.height, frame.salt);
    QByteArray rows;
    for (int y = 0; y < frame.height; ++y) {
        rows += '\0';
        for (int x = 0; x < frame.width; ++x)
            for (int channel : colour(indices[std::size_t(y) * frame.width + x], partialAlpha)) {
                // At 16 bits the byte is written twice: level 70 becomes 0x4646, or 17990, which
                // is 70 * 257. apng() scales the expected samples by the same factor.
                rows += char(channel);
                if (sixteenBits)
                    rows += char(channel); // the level times 257
            }
    }
    return qCompress(rows).mid(4); // the zlib stream behind Qt's length
}

// Left is passed apart from the frame, so that apng() can write a wrong position while the frame
// keeps its true one. The delay is a fraction over 1000, thus in milliseconds.
QByteArray frameControl(quint32 sequence, const AnimationFrame &frame, int left)
{
    return big32(sequence) + big32(quint32(frame.width)) + big32(quint32(frame.height)) +
           big32(quint32(left)) + big32(quint32(frame.top)) + big16(quint16(frame.delay)) + big16(1000) +
           char(frame.dispose == Dispose::None         ? 0
                : frame.dispose == Dispose::Background ? 1
                                                       : 2) +
           char(frame.over ? 1 : 0);
}

} // namespace

// Writes the screen header, global colour table and endless-loop extension, then for each frame
// its control block, position, optional table of its own and pixel data. The delays returned are
// those the file can hold, not those asked for.
Written gifAnimation(const AnimationVariant &variant)
{
    QByteArray file("GIF89a");
    put16(file, variant.width);
    put16(file, variant.height);
    file += char(0x80 | 3 << 4 | 3); // a global table of 16 colours
    file += char(Transparent);       // the background
    file += '\0';
    for (int index = 0; index < Colours; ++index)
        for (int channel = 0; channel < 3; ++channel)
            file += char(colour(index, false)[channel]);
    // The length is given because the literal contains zero bytes, at which the QByteArray would
    // otherwise end.
    file += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0", 19);
    std::vector<int> delays;
    for (const AnimationFrame &given : variant.frames) {
        const AnimationFrame frame = placed(given, variant);
        const int disposal = frame.dispose == Dispose::None         ? 1
                             : frame.dispose == Dispose::Background ? 2
                                                                    : 3;
        file += QByteArray("\x21\xF9\x04", 3);
        file += char(disposal << 2 | (variant.transparentColour ? 1 : 0));
        // GIF counts in hundredths of a second: 45 ms is stored as 4, and 40 is the delay expected
        // back.
        put16(file, frame.delay / 10);
        file += char(Transparent);
        file += '\0';
        file += ',';
        for (int value : {frame.left, frame.top, frame.width, frame.height})
            put16(file, value);
        // A shaded frame brings its own 16 colours with the red raised, matching what
        // Canvas::draw() adds. With shade 0 neither flag nor table is written and the global table
        // applies.
        file += char(frame.shade ? 0x80 | 3 : 0);
        for (int index = 0; frame.shade && index < Colours; ++index)
            for (int channel = 0; channel < 3; ++channel)
                file += char(colour(index, false)[channel] + (channel == 0 ? frame.shade : 0));
        file += gifData(frameIndices(frame.width, frame.height, frame.salt));
        delays.push_back(frame.delay / 10 * 10);
    }
    file += ';';
    Written written{"animation.gif", file, composed(variant, true), 0, 0, false, delays};
    return written;
}

// Writes an 8 or 16 bit RGBA animation, with at most the one kind of damage the variant names. The
// expected frames are composed from the undamaged variant.
Written apng(const AnimationVariant &variant)
{
    QByteArray file("\x89PNG\r\n\x1A\n", 8);
    file += chunk("IHDR", big32(quint32(variant.width)) + big32(quint32(variant.height)) +
                              char(variant.sixteenBits ? 16 : 8) + QByteArray("\x06\0\0\0", 4));
    // MissingFrame announces one frame more than the file goes on to hold.
    const int count = int(variant.frames.size()) + (variant.damage == Damage::MissingFrame ? 1 : 0);
    file += chunk("acTL", big32(quint32(count)) + big32(0));
    quint32 sequence = 0;
    std::vector<int> delays;
    // This image has no fcTL ahead of it, so it is a still picture outside the animation. It is
    // not among the expected frames, and all the frames then go into fdAT chunks.
    if (!variant.defaultIsFirstFrame)
        file += chunk("IDAT", pngData(placed({.salt = 7}, variant), false, variant.sixteenBits));
    for (std::size_t i = 0; i < variant.frames.size(); ++i) {
        const AnimationFrame frame = placed(variant.frames[i], variant);
        const bool last = i + 1 == variant.frames.size();
        // Moves the last frame's right edge one pixel past the canvas: with a canvas of 40 and a
        // frame of 30, left is 11 and the edge 41.
        const int left =
            last && variant.damage == Damage::OutsideCanvas ? variant.width - frame.width + 1 : frame.left;
        // Leaves a gap ahead of the second frame, so it takes effect only with two frames or more.
        if (variant.damage == Damage::BadSequence && i == 1)
            sequence += 3;
        // fcTL and fdAT draw on one counter, while IDAT has no number. With the first frame in
        // IDAT the order is fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
        file += chunk("fcTL", frameControl(sequence++, frame, left));
        const QByteArray data = pngData(frame, variant.partialAlpha, variant.sixteenBits);
        // A bad checksum is put into the last fdAT only, so BadCrc needs a last frame that does
        // not go into IDAT.
        if (i == 0 && variant.defaultIsFirstFrame)
            file += chunk("IDAT", data);
        else
            file += chunk("fdAT", big32(sequence++) + data, last && variant.damage == Damage::BadCrc);
        delays.push_back(frame.delay);
    }
    file += chunk("IEND", {});
    std::vector<Pixels> frames = composed(variant, false);
    for (Pixels &pixels : frames)
        if (variant.sixteenBits) {
            pixels.bits = 16;
            for (quint16 &sample : pixels.samples)
                sample = quint16(sample * 257);
        }
    Written written{"animation.png", file, frames, 0, 0, false, delays};
    return written;
}

// Folds each run of equal neighbouring pictures into its first and adds up their delays: A, A, B
// with 40, 50, 60 becomes A, B with 90, 60. Both lists must be equally long. Equal pictures that
// are not neighbours stay apart.
void mergeRepeatedFrames(std::vector<Pixels> &frames, std::vector<int> &delays)
{
    for (std::size_t i = 1; i < frames.size();) {
        if (frames[i].samples == frames[i - 1].samples) {
            delays[i - 1] += delays[i];
            frames.erase(frames.begin() + qsizetype(i));
            // The index stays put after a removal, so the next picture is compared with the same
            // kept one and a run of any length collapses.
            delays.erase(delays.begin() + qsizetype(i));
        } else {
            ++i;
        }
    }
}

} // namespace iview::test
