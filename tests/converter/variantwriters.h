#pragma once

// Writers of the tests' own for every variant a format allows, each from known pixels. They return the file
// and the pixels it must decode to, so a converter can be held to exactly the source's picture.

#include <vips/vips8>

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace iview::test {

/** Pixels as plain samples, row after row from the top. */
struct Pixels
{
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    int bits = 8;     // 8 or 16
    std::vector<quint16> samples;

    quint16 at(int x, int y, int channel) const
    {
        return samples[(std::size_t(y) * width + x) * channels + channel];
    }
};

/** The samples of a decoded picture; nothing when they are neither 8 nor 16 bits. */
std::optional<Pixels> pixelsOf(const vips::VImage &picture);

/** A written file and what it must decode to. */
struct Written
{
    QString name; // with the format's usual extension
    QByteArray bytes;
    std::vector<Pixels> frames; // the picture first, then the further frames or pages
    qsizetype pixelStart = 0;   // where the first frame's pixel data begins and ends, so a test can damage it
    qsizetype pixelEnd = 0;
    bool lossy = false;           // the pixels are only near the reference: compare with libvips' own decode
    std::vector<int> delays = {}; // an animation's: each frame's in milliseconds

    const Pixels &picture() const { return frames.front(); }
};

/** Damage a writer can build into its file on purpose; not every writer knows every kind. */
enum class Damage {
    None,
    RunPastRow,         // a run-length packet goes on past the end of its row
    RunPastEnd,         // the last run-length packet goes on past the end of the picture
    IndexOutOfRange,    // a pixel names a palette entry the palette does not have
    ShortLines,         // PCX: fewer bytes per line than the width needs
    StripOffsetPastEnd, // TIFF: the last strip starts past the end of the file
    LaterFrame,         // GIF: the second frame's compressed data holds a code that is not yet defined
    BadSequence,        // APNG: a chunk's sequence number is not the next one
    OutsideCanvas,      // APNG: the last frame reaches past the canvas' right edge
    MissingFrame,       // APNG: the animation control counts one frame more than the file holds
    BadCrc,             // APNG: the last frame's data chunk fails its CRC
};

/** The fourth byte of 32-bit pixels whose header declares no alpha. */
enum class FourthByte {
    Zero,  // 0 on every pixel
    Full,  // 255 on every pixel
    Alpha, // an alpha that varies from pixel to pixel
};

struct TgaVariant
{
    int type = 2;       // 1, 2, 3 raw; 9, 10, 11 run-length encoded
    int depth = 24;     // bits per pixel: 8 (palette or grey), 15, 16, 24, 32; 16 for grey with alpha
    bool alpha = false; // an alpha bit at 16 bits, 8 alpha bits at 32 bits or beside grey
    int entryBits = 24; // palette entries: 15, 16, 24 or 32 bits
    int firstEntry = 0; // colour-map index of the first stored entry
    int origin = 0;     // descriptor bits 4 (right to left) and 5 (top to bottom)
    QByteArray id = {}; // the image ID field
    bool runsAcrossRows = true;
    FourthByte fourthByte = FourthByte::Full; // true colour at 32 bits without alpha
    Damage damage = Damage::None;
};
Written tga(const TgaVariant &variant);

struct BmpVariant
{
    int headerSize = 40; // 12 (OS/2 v1), 16 to 64 (OS/2 v2, where 40 reads as Windows' too), 52, 56, 108, 124
    int bits = 24;
    int compression = 0;   // 1 RLE8, 2 RLE4, 3 bit fields (OS/2 v2: Huffman 1D), 4 (OS/2 v2: RLE24)
    quint32 masks[4] = {}; // red, green, blue, alpha for bit fields and v4/v5 headers
    int coloursUsed = 0;   // palette entries stored; 0 for all that the depth allows
    bool topDown = false;
    bool linkedProfile = false; // v5 header: the colours are described by a profile in a file it names
    FourthByte fourthByte = FourthByte::Zero; // 32 bits uncompressed
    Damage damage = Damage::None;
};
Written bmp(const BmpVariant &variant);

struct TiffVariant
{
    int photometric = 1; // PHOTOMETRIC_MINISBLACK
    int bits = 8;
    int samples = 1;      // per pixel, alpha included
    int extraSample = -1; // EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA for the last sample
    int sampleFormat = 1; // SAMPLEFORMAT_UINT
    int planar = 1;       // PLANARCONFIG_CONTIG
    bool tiled = false;
    int compression = 1; // COMPRESSION_NONE
    int predictor = 1;   // PREDICTOR_NONE
    int subsampling = 1; // YCbCr subsampling of JPEG compression, both ways
    int relabelledAs =
        0; // when set, the first page's Compression tag is rewritten to it: one libtiff cannot write
    int pages = 1;
    bool unknownTag = false; // a private tag libtiff does not know
    Damage damage = Damage::None;
};
Written tiff(const TiffVariant &variant);

enum class Separators {
    Minimal,     // one blank between tokens
    Generous,    // runs of blanks, tabs, CR LF
    Comments,    // a comment between every header token
    DigitsJoined // plain PBM: no blank between the digits of a row
};

struct PnmVariant
{
    int type = 6; // P1 to P6
    int maxval = 255;
    Separators separators = Separators::Minimal;
};
Written pnm(const PnmVariant &variant);

struct GifVariant
{
    bool gif89a = true;
    bool globalTable = true;
    bool localTable = false; // a local table over a global one of other colours, or alone
    bool transparent = false;
    bool interlaced = false;
    int frames = 1;
    bool smallFirstFrame = false; // the first frame covers only part of the screen; the rest is transparent
    int tableBits = 4;            // 2^tableBits colours
    // When set, a screen of 4 x 2 flat squares this many pixels a side instead of short runs: a lossy
    // target keeps such colours near enough to compare pixel by pixel.
    int squares = 0;
    bool everyColour = false; // a screen of 16 x 16 pixels, each of another colour of the table
    bool grey = false;        // a table of greys
    Damage damage = Damage::None;
};
Written gif(const GifVariant &variant);

struct PcxVariant
{
    int version = 5; // 0, 2, 3 or 5
    int bits = 8;    // per pixel per plane
    int planes = 1;
    bool longRuns = false; // a wide picture whose rows hold runs of every length from 1 to 63
    Damage damage = Damage::None;
};
Written pcx(const PcxVariant &variant);

/**
 * A JPEG with a restart marker after every MCU; with garbage, a few bytes sit before one of those markers
 * inside the compressed data. Its pixels are libvips' decode of the clean file.
 */
Written jpegWithRestarts(bool garbage);

/** Damage to a tiled JPEG 2000 codestream, of the kinds that leave a decoder tiles or rows it never fills. */
enum class Jpeg2000Damage {
    None,
    OffsetInGrid,   // the picture starts 7 rows down its reference grid, which the tiles do not follow
    CutAtTile,      // the codestream ends before the sixth tile's part, without its end marker
    CutAtTileEnded, // the same, with the end marker after the last whole tile
    CutInTile,      // the codestream ends inside the sixth tile's part
    MissingTile,    // the eighth tile's part is left out
    OpenLastPart,   // the last tile part's length is 0 (up to the end) and the file is cut in it
    NoEnd,          // the end marker is missing
};

/** A lossless JP2 of 256 x 192 pixels in tiles of 64, damaged as asked; its pixels are the undamaged ones. */
Written jpeg2000(Jpeg2000Damage damage);

/** The file cut in the middle of its first frame's pixel data. */
Written truncated(Written file);

} // namespace iview::test

Q_DECLARE_METATYPE(iview::test::Written)
