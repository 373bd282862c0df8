/*
 * Rewrites a sequential Huffman JPEG with tables fitted to its own symbols, leaving the
 * coefficients as they are, or only proves that such a JPEG is whole. Both paths first parse the
 * segments up to the single scan, gathering frame, tables and the bounds of the coded data, then
 * walk that data once to tally its symbols. The rewrite walks it a second time to recode it. Its
 * output vector is filled strictly in file order: kept segments, fitted tables, the old scan
 * header, recoded data, end marker. Anything outside the narrow form the parser takes yields
 * nothing, never a partial result.
 */
#include "jpegtables/fittedjpeg.h"

#include "jpegtables/entropyscan.h"

#include <algorithm>
#include <array>

namespace iview {

namespace {

constexpr std::uint8_t StartOfImage = 0xd8;
constexpr std::uint8_t EndOfImage = 0xd9;
constexpr std::uint8_t StartOfScan = 0xda;
constexpr std::uint8_t DefineHuffmanTables = 0xc4;
constexpr std::uint8_t DefineRestartInterval = 0xdd;
constexpr std::uint8_t BaselineFrame = 0xc0;
constexpr std::uint8_t ExtendedFrame = 0xc1;

bool isFrameMarker(std::uint8_t marker)
{
    // In the range 0xc0 to 0xcf, JPEG gives 0xc4 to Huffman tables, 0xc8 to a reserved extension
    // and 0xcc to arithmetic conditioning; the others start a frame.
    return marker >= 0xc0 && marker <= 0xcf && marker != DefineHuffmanTables && marker != 0xc8 &&
           marker != 0xcc;
}

// The stored length counts its own two bytes but not the marker's two. With fewer than four bytes
// left the result is 0, which the caller refuses as it does any length below 2.
std::size_t segmentLength(std::span<const std::uint8_t> jpeg, std::size_t at)
{
    return at + 4 <= jpeg.size() ? std::size_t(jpeg[at + 2] << 8 | jpeg[at + 3]) : 0;
}

std::optional<ScanFrame> readFrame(std::span<const std::uint8_t> body)
{
    // Only 8-bit samples pass: the walk's limits on DC and AC sizes are those of 8-bit data.
    if (body.size() < 6 || body[0] != 8)
        return std::nullopt;
    ScanFrame frame;
    frame.height = body[1] << 8 | body[2];
    frame.width = body[3] << 8 | body[4];
    const int count = body[5];
    // A height of 0, which JPEG allows when a later segment gives it, is refused too, since the
    // walk needs the block count beforehand.
    if (frame.width == 0 || frame.height == 0 || count == 0 || body.size() != 6u + 3u * count)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t *field = body.data() + 6 + 3 * i;
        // The sampling byte holds horizontal in its high half, so 0x21 means 2 by 1. The table
        // slots stay 0 until readScan() fills them in.
        ScanComponent c{field[0], field[1] >> 4, field[1] & 15, 0, 0};
        if (c.horizontal < 1 || c.horizontal > 4 || c.vertical < 1 || c.vertical > 4)
            return std::nullopt;
        frame.components.push_back(c);
    }
    return frame;
}

// One segment may define several tables back to back, and a slot defined again takes the later
// table, as a decoder would have it.
bool readTables(std::span<const std::uint8_t> body, ScanTables &tables)
{
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < 17)
            return false;
        const int tableClass = body[at] >> 4;
        const int slot = body[at] & 15;
        if (tableClass > 1 || slot >= HuffmanTableSlots)
            return false;
        StoredHuffmanTable stored;
        std::size_t total = 0;
        // The sixteen counts say how many codes have each length from 1 to 16 bits, so their sum
        // is the number of symbol bytes that follow. Index 0 of counts is not read from the file.
        for (int n = 1; n <= 16; ++n)
            total += stored.counts[n] = body[at + n];
        at += 17;
        if (body.size() - at < total)
            return false;
        stored.symbols.assign(body.begin() + static_cast<long>(at),
                              body.begin() + static_cast<long>(at + total));
        at += total;
        auto code = HuffmanCode::from(stored);
        if (!code)
            return false;
        (tableClass == 0 ? tables.dc : tables.ac)[static_cast<std::size_t>(slot)] = std::move(code);
    }
    return true;
}

/** Takes the scan's table choices into the frame's components; false unless it codes all of them, in order,
 * sequentially, with tables defined. */
bool readScan(std::span<const std::uint8_t> body, ScanFrame &frame, const ScanTables &tables)
{
    const std::size_t count = body.empty() ? 0 : body[0];
    // One count byte, two bytes per component and three closing bytes: 10 for three components.
    // Requiring all the frame's components here rules out files that spread them over several
    // scans.
    if (count != frame.components.size() || body.size() != 1 + 2 * count + 3)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        ScanComponent &c = frame.components[i];
        const std::uint8_t *field = body.data() + 1 + 2 * i;
        c.dcSlot = field[1] >> 4;
        c.acSlot = field[1] & 15;
        if (field[0] != c.id || c.dcSlot >= HuffmanTableSlots || c.acSlot >= HuffmanTableSlots ||
            !tables.dc[static_cast<std::size_t>(c.dcSlot)] || !tables.ac[static_cast<std::size_t>(c.acSlot)])
            return false;
    }
    const std::uint8_t *coefficientRange = body.data() + 1 + 2 * count;
    // Coefficients 0 to 63 with no successive approximation: the whole block in one pass, which a
    // progressive scan does not give.
    return coefficientRange[0] == 0 && coefficientRange[1] == 63 && coefficientRange[2] == 0;
}

/** Where the scan's coded data ends: the first marker that is not a stuffed zero. */
std::size_t scanEnd(std::span<const std::uint8_t> jpeg, std::size_t at)
{
    // The bytes ff 00 are passed over as data, while ff d9 stops the search. A restart marker
    // stops it as well, and the caller then refuses the file because more than the end marker
    // follows.
    for (; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == JpegMarker && jpeg[at + 1] != 0)
            return at;
    return jpeg.size();
}

void appendTable(std::vector<std::uint8_t> &out, int tableClass, int slot, const StoredHuffmanTable &stored)
{
    // The length counts itself, the class and slot byte, the sixteen counts and the symbols, so a
    // table of 12 symbols gives 31.
    const std::size_t length = 2 + 1 + 16 + stored.symbols.size();
    out.insert(out.end(),
               {JpegMarker, DefineHuffmanTables, static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length & 0xff), static_cast<std::uint8_t>(tableClass << 4 | slot)});
    out.insert(out.end(), stored.counts.begin() + 1, stored.counts.end());
    out.insert(out.end(), stored.symbols.begin(), stored.symbols.end());
}

/** The fitted tables, each written as its own segment in the order the scan first names them. */
std::optional<ScanTables> fitTables(const ScanFrame &frame, const ScanCounts &counts,
                                    std::vector<std::uint8_t> &out)
{
    ScanTables fitted;
    for (const ScanComponent &c : frame.components)
        for (const int tableClass : {0, 1}) {
            const auto slot = static_cast<std::size_t>(tableClass == 0 ? c.dcSlot : c.acSlot);
            auto &code = (tableClass == 0 ? fitted.dc : fitted.ac)[slot];
            // Components that share a slot share its tally and so its table. With the second and
            // third components both on slot 1, three components give four tables, not six.
            if (code)
                continue;
            // The tally covers every component using the slot, because recodeScan() needs a code
            // for each symbol the data holds.
            const StoredHuffmanTable stored =
                fittedHuffmanTable((tableClass == 0 ? counts.dc : counts.ac)[slot]);
            code = HuffmanCode::from(stored);
            if (!code)
                return std::nullopt;
            appendTable(out, tableClass, static_cast<int>(slot), stored);
        }
    return fitted;
}

/** A stream the walk takes: its frame, its tables and where its one scan's coded data lies. */
struct SequentialStream
{
    ScanFrame frame;
    ScanTables tables;
    std::size_t scanHeader = 0; ///< where the start-of-scan segment begins
    std::size_t scanData = 0;   ///< where its coded data begins
    std::size_t scanEnd = 0;    ///< where it ends: the end-of-image marker, the last two bytes
};

constexpr std::uint8_t DefineQuantizationTables = 0xdb;

/** Marks the quantization tables a DQT segment defines; false when it is not whole. */
bool readQuantizationTables(std::span<const std::uint8_t> body, std::array<bool, 4> &defined)
{
    std::size_t at = 0;
    while (at < body.size()) {
        const int precision = body[at] >> 4;
        const int slot = body[at] & 15;
        // The slot byte plus 64 entries of one or two bytes: 65 or 129. A precision above 1 also
        // gets 129 here but is refused on the next line.
        const std::size_t length = 1 + (precision == 0 ? 64 : 128);
        if (precision > 1 || slot > 3 || body.size() - at < length)
            return false;
        defined[static_cast<std::size_t>(slot)] = true;
        at += length;
    }
    return true;
}

/**
 * Reads the stream up to its one sequential Huffman scan, which must run to the end-of-image marker at its
 * very end; each segment before the scan but the Huffman tables goes to kept when given. Nothing when the
 * stream is anything else.
 */
std::optional<SequentialStream> sequentialStream(std::span<const std::uint8_t> jpeg,
                                                 std::vector<std::uint8_t> *kept)
{
    if (jpeg.size() < 4 || jpeg[0] != JpegMarker || jpeg[1] != StartOfImage)
        return std::nullopt;
    SequentialStream stream;
    std::optional<ScanFrame> frame;
    std::array<bool, 4> quantization{};
    std::array<int, 4> quantizationOf{}; // each component's table, as the frame names it
    std::size_t at = 2;
    for (;;) {
        // Fill bytes are stepped over before the segment's start is taken, so they are not copied
        // to kept.
        while (at + 1 < jpeg.size() && jpeg[at] == JpegMarker && jpeg[at + 1] == JpegMarker)
            ++at; // fill bytes
        if (at + 4 > jpeg.size() || jpeg[at] != JpegMarker)
            return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = segmentLength(jpeg, at);
        // This must come before the body is cut out: a length below 2 would wrap around in the
        // subtraction.
        if (length < 2 || at + 2 + length > jpeg.size())
            return std::nullopt;
        const auto body = jpeg.subspan(at + 4, length - 2);
        const std::size_t next = at + 2 + length;

        if (marker == DefineHuffmanTables) {
            if (!readTables(body, stream.tables))
                return std::nullopt;
            // Skips the copy at the loop's end, as fitted tables will take the place of these.
            at = next;
            continue;
        }
        if (isFrameMarker(marker)) {
            // The assignment stands last so that a second frame, or one of another kind, is
            // refused before it can overwrite the first.
            if (frame || (marker != BaselineFrame && marker != ExtendedFrame) || !(frame = readFrame(body)))
                return std::nullopt;
            // readFrame() has already matched the body's size to the component count, so these
            // reads stay inside it. The value may still be over 3; that is tested at the scan.
            for (std::size_t i = 0; i < frame->components.size() && i < 4; ++i)
                quantizationOf[i] = body[6 + 3 * i + 2];
        } else if (marker == DefineQuantizationTables) {
            if (!readQuantizationTables(body, quantization))
                return std::nullopt;
        } else if (marker == DefineRestartInterval) {
            // Only an interval of 0, meaning no restarts, passes, because the walk reads the data
            // as one unbroken run of blocks.
            if (body.size() != 2 || body[0] || body[1])
                return std::nullopt;
        } else if (marker == StartOfScan) {
            if (!frame || !readScan(body, *frame, stream.tables))
                return std::nullopt;
            for (std::size_t i = 0; i < frame->components.size(); ++i) {
                // Checked here and not at the frame, since quantization tables may follow the
                // frame header. A fifth component gets slot 4 and is thereby refused.
                const int slot = i < 4 ? quantizationOf[i] : 4;
                if (slot > 3 || !quantization[static_cast<std::size_t>(slot)])
                    return std::nullopt;
            }
            const std::size_t end = scanEnd(jpeg, next);
            // When scanEnd() found no marker, end is the file's size and the first test fails, so
            // the byte after it is not read. Trailing bytes or a second scan fail here too.
            if (end + 2 != jpeg.size() || jpeg[end + 1] != EndOfImage)
                return std::nullopt;
            stream.frame = std::move(*frame);
            stream.scanHeader = at;
            stream.scanData = next;
            stream.scanEnd = end;
            // Returning before the copy below keeps the scan header out of kept, so the caller can
            // put the fitted tables ahead of it.
            return stream;
        } else if (marker < 0xc0 || marker == StartOfImage || marker == EndOfImage ||
                   (marker >= 0xd0 && marker <= 0xd7)) {
            return std::nullopt; // not a segment that may stand before the scan
        }
        if (kept)
            kept->insert(kept->end(), jpeg.begin() + static_cast<long>(at),
                         jpeg.begin() + static_cast<long>(next));
        at = next;
    }
}

} // namespace

std::optional<std::vector<std::uint8_t>> withFittedHuffmanTables(std::span<const std::uint8_t> jpeg)
{
    std::vector<std::uint8_t> out{JpegMarker, StartOfImage};
    // recodeScan() extends this vector in steps, and no step moves it while it stays within this
    // reservation.
    out.reserve(jpeg.size());
    const auto stream = sequentialStream(jpeg, &out);
    if (!stream)
        return std::nullopt;
    const auto data = jpeg.subspan(stream->scanData, stream->scanEnd - stream->scanData);
    ScanCounts counts;
    if (!countScanSymbols(stream->frame, stream->tables, data, counts))
        return std::nullopt;
    const auto fitted = fitTables(stream->frame, counts, out);
    if (!fitted)
        return std::nullopt;
    // The scan header is copied unchanged, which holds because each fitted table sits in the slot
    // of the one it replaces.
    out.insert(out.end(), jpeg.begin() + static_cast<long>(stream->scanHeader),
               jpeg.begin() + static_cast<long>(stream->scanData));
    // Reads with the stream's own tables and writes with the fitted ones.
    if (!recodeScan(stream->frame, stream->tables, *fitted, data, out))
        return std::nullopt;
    out.insert(out.end(), {JpegMarker, EndOfImage});
    return out;
}

// Makes the same parse and symbol walk but throws the tally away: what counts is that the data
// decodes to exactly the frame's blocks. No pixels are computed.
std::optional<JpegFrameSize> wholeSequentialJpeg(std::span<const std::uint8_t> jpeg)
{
    const auto stream = sequentialStream(jpeg, nullptr);
    if (!stream)
        return std::nullopt;
    ScanCounts counts;
    if (!countScanSymbols(stream->frame, stream->tables,
                          jpeg.subspan(stream->scanData, stream->scanEnd - stream->scanData), counts))
        return std::nullopt;
    return JpegFrameSize{stream->frame.width, stream->frame.height};
}

} // namespace iview
