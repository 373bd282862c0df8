/*
 * Rewrites a JPEG with Huffman tables fitted to its own symbols, leaving the coefficients
 * unchanged. withFittedHuffmanTables copies the segments before the scan, except the Huffman
 * tables, which readTables keeps for decoding. ScanWalker then goes over the scan twice with those
 * original tables: count tallies symbols per table slot, fitTables builds new tables from the
 * tallies, and write codes the same symbols again. The new tables need the tallies and must
 * precede the scan header, which fixes this order. Input other than one sequential 8-bit scan of
 * all components without restarts gives nullopt, and partial output is dropped.
 */
#include "writers/fittedjpeg.h"

#include "writers/huffmancode.h"

#include <algorithm>
#include <array>

namespace iview {

namespace {

constexpr std::uint8_t Marker = 0xff;
constexpr std::uint8_t StartOfImage = 0xd8;
constexpr std::uint8_t EndOfImage = 0xd9;
constexpr std::uint8_t StartOfScan = 0xda;
constexpr std::uint8_t DefineHuffmanTables = 0xc4;
constexpr std::uint8_t DefineRestartInterval = 0xdd;
constexpr std::uint8_t BaselineFrame = 0xc0;
constexpr std::uint8_t ExtendedFrame = 0xc1;
// Slot numbers come from 4-bit fields that can hold up to 15, so they are checked against this
// before they index an array.
constexpr int TableSlots = 4;

// The range 0xc0 to 0xcf also holds three codes that start no frame: Huffman tables (0xc4), a
// reserved code (0xc8) and arithmetic conditioning (0xcc). Progressive and lossless frames do
// count here, so that the caller can refuse them.
bool isFrameMarker(std::uint8_t marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != DefineHuffmanTables && marker != 0xc8 &&
           marker != 0xcc;
}

// Sampling factors come from the frame header; the two slots stay 0 until readScan fills them in.
struct Component
{
    int id = 0;
    int horizontal = 1;
    int vertical = 1;
    int dcSlot = 0;
    int acSlot = 0;
};

// Components keep the order of the frame header, which readScan requires the scan to repeat.
struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<Component> components;
};

/** Reads the entropy-coded bytes of a scan as bits, dropping the zero stuffed after each 0xff. */
class BitReader
{
public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    /** The next 16 bits, most significant first, without taking them; zeros past the end. */
    std::uint32_t peek16()
    {
        fill();
        return static_cast<std::uint32_t>(m_bits >> (m_count - 16)) & 0xffff;
    }
    // Does not refill, so it must follow a peek16 that has loaded at least the bits being skipped.
    void skip(int count) { m_count -= count; }
    std::uint32_t take(int count)
    {
        if (count == 0)
            return 0;
        fill();
        m_count -= count;
        return static_cast<std::uint32_t>(m_bits >> m_count) & ((1u << count) - 1);
    }
    /** Whether bits past the end were taken: the data is cut short. */
    bool overrun() const { return m_count < m_padding; }
    /** Whether the scan ended here: every byte read, and no more than padding left of the last one. */
    bool atEnd() const { return m_at >= m_data.size() && m_count >= m_padding && m_count - m_padding < 8; }

private:
    // Tops the buffer up to between 57 and 64 bits, enough for a 16-bit peek or the extra bits of
    // one symbol. Past the end it feeds zeros and counts them, so a cut scan runs on harmlessly
    // until overrun is checked.
    void fill()
    {
        while (m_count <= 56) {
            std::uint8_t byte = 0;
            if (m_at < m_data.size()) {
                byte = m_data[m_at++];
                if (byte == Marker)
                    ++m_at; // its stuffed zero: the data ends before the first 0xff that is not stuffed
            } else {
                m_padding += 8;
            }
            // Bits already taken are not cleared; they drift up and fall off the top, and m_count
            // alone says how many low bits are still valid.
            m_bits = (m_bits << 8) | byte;
            m_count += 8;
        }
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_at = 0;
    std::uint64_t m_bits = 0;
    int m_count = 0;
    int m_padding = 0; // zero bits put in past the end, the last ones held
};

/** Writes bits as entropy-coded bytes, stuffing a zero after each 0xff. */
class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : m_out(out) {}

    // The bits above count must be zero, or they would be ORed into bits already queued. At most 7
    // bits wait between calls, so a 16-bit code fits easily.
    void put(std::uint32_t bits, int count)
    {
        m_bits = (m_bits << count) | bits;
        m_count += count;
        while (m_count >= 8) {
            m_count -= 8;
            const auto byte = static_cast<std::uint8_t>(m_bits >> m_count);
            m_out.push_back(byte);
            if (byte == Marker)
                m_out.push_back(0);
        }
    }
    /** Fills the last byte with ones, as encoders pad it. */
    void finish()
    {
        // With 3 bits waiting, this puts five ones (0x1f). If the padded byte comes out as 0xff,
        // put stuffs its zero as usual.
        if (m_count > 0)
            put((1u << (8 - m_count)) - 1, 8 - m_count);
    }

private:
    std::vector<std::uint8_t> &m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// Codes by slot, DC and AC apart; an empty entry is a table not defined yet. Serves both for the
// tables read and for the fitted ones.
struct Tables
{
    std::array<std::optional<HuffmanCode>, TableSlots> dc;
    std::array<std::optional<HuffmanCode>, TableSlots> ac;
};

// Symbol tallies in the same layout as Tables. Components that share a slot add to the same tally,
// since they will share the fitted table too.
struct Counts
{
    std::array<SymbolCounts, TableSlots> dc{};
    std::array<SymbolCounts, TableSlots> ac{};
};

/**
 * Walks every block of the scan. Counting, it tallies the symbols; writing, it writes each one again with the
 * fitted tables and the same extra bits. False when the data does not decode.
 */
class ScanWalker
{
public:
    ScanWalker(const Frame &frame, const Tables &tables) : m_frame(frame), m_tables(tables) {}

    // First pass: nothing is written. A false result also covers data left over after the last
    // block.
    bool count(std::span<const std::uint8_t> data, Counts &counts)
    {
        m_counts = &counts;
        m_writer = nullptr;
        return walk(data);
    }
    // Second pass over the same data, still decoding with the original tables. On false, out may
    // already hold part of the scan, so the caller must discard it.
    bool write(std::span<const std::uint8_t> data, const Tables &fitted, std::vector<std::uint8_t> &out)
    {
        BitWriter writer(out);
        m_counts = nullptr;
        m_fitted = &fitted;
        m_writer = &writer;
        if (!walk(data))
            return false;
        // Up to 7 bits may still be waiting in the writer; without this the end of the last block
        // would be lost.
        writer.finish();
        return true;
    }

private:
    bool walk(std::span<const std::uint8_t> data)
    {
        BitReader reader(data);
        int maxHorizontal = 1;
        int maxVertical = 1;
        for (const Component &c : m_frame.components) {
            maxHorizontal = std::max(maxHorizontal, c.horizontal);
            maxVertical = std::max(maxVertical, c.vertical);
        }
        if (m_frame.components.size() == 1) {
            // A scan of one component codes its own blocks, one per unit, however it is sampled.
            const Component &c = m_frame.components.front();
            // The scan covers all components, so a lone component's factor equals the maximum and
            // cancels out. A width of 17 gives (17 + 7) / 8 = 3 columns, whether the factor is 1
            // or 2.
            const long columns = (ceilDiv(long(m_frame.width) * c.horizontal, maxHorizontal) + 7) / 8;
            const long rows = (ceilDiv(long(m_frame.height) * c.vertical, maxVertical) + 7) / 8;
            for (long block = 0; block < columns * rows; ++block)
                if (!walkBlock(reader, c))
                    return false;
        } else {
            // A unit spans 8 times the largest factor each way. For 100 by 50 pixels with largest
            // factors of 2 by 2, that is 7 * 4 = 28 units; components sampled 2x2, 1x1 and 1x1
            // then give 6 blocks each.
            const long units =
                ceilDiv(m_frame.width, 8L * maxHorizontal) * ceilDiv(m_frame.height, 8L * maxVertical);
            for (long unit = 0; unit < units; ++unit)
                for (std::size_t i = 0; i < m_frame.components.size(); ++i) {
                    const Component &c = m_frame.components[i];
                    for (int block = 0; block < c.horizontal * c.vertical; ++block)
                        if (!walkBlock(reader, c))
                            return false;
                }
        }
        // A mismatch between the block count and the data shows up here: at most 7 bits may
        // remain.
        return reader.atEnd();
    }

    static long ceilDiv(long a, long b) { return (a + b - 1) / b; }

    // Moves one Huffman symbol through the current pass. Non-null counts means tallying; otherwise
    // fitted must be set, and the symbol is written with its new code.
    bool walkSymbol(BitReader &reader, const HuffmanCode &code, std::uint64_t *counts,
                    const HuffmanCode *fitted, std::uint8_t &symbol)
    {
        const HuffmanCode::Match match = code.match(reader.peek16());
        // Length 0 means that no code of the table fits the next bits.
        if (match.length == 0)
            return false;
        reader.skip(match.length);
        symbol = match.symbol;
        if (counts)
            ++counts[symbol];
        else
            m_writer->put(fitted->code(symbol), fitted->length(symbol));
        return true;
    }

    // Follows the block's structure without working out coefficient values: DC differences and AC
    // values pass through as raw bits, so no DC prediction has to be tracked.
    bool walkBlock(BitReader &reader, const Component &c)
    {
        // Dereferenced unchecked: readScan has made sure that both slots are in range and defined.
        const HuffmanCode &dc = *m_tables.dc[static_cast<std::size_t>(c.dcSlot)];
        const HuffmanCode &ac = *m_tables.ac[static_cast<std::size_t>(c.acSlot)];
        std::uint64_t *dcCounts =
            m_counts ? m_counts->dc[static_cast<std::size_t>(c.dcSlot)].data() : nullptr;
        std::uint64_t *acCounts =
            m_counts ? m_counts->ac[static_cast<std::size_t>(c.acSlot)].data() : nullptr;
        const HuffmanCode *dcFitted = m_fitted ? &*m_fitted->dc[static_cast<std::size_t>(c.dcSlot)] : nullptr;
        const HuffmanCode *acFitted = m_fitted ? &*m_fitted->ac[static_cast<std::size_t>(c.acSlot)] : nullptr;

        std::uint8_t symbol = 0;
        // The DC symbol is the number of extra bits that follow, which is at most 11 for 8-bit
        // samples.
        if (!walkSymbol(reader, dc, dcCounts, dcFitted, symbol) || symbol > 11)
            return false;
        passExtraBits(reader, symbol);
        // k is the zigzag position of the next AC coefficient. Symbol 0x23 at k = 1 skips two
        // zeros, reads 3 extra bits for position 3 and leaves k at 4.
        for (int k = 1; k < 64;) {
            if (!walkSymbol(reader, ac, acCounts, acFitted, symbol))
                return false;
            const int run = symbol >> 4;
            const int size = symbol & 15;
            if (size == 0) {
                if (run == 15) {
                    // Symbol 0xf0 stands for sixteen zeros and has no extra bits.
                    k += 16;
                    continue;
                }
                // Size 0 with a run of 1 to 14 has a meaning only in progressive scans.
                if (run != 0)
                    return false;
                break; // the rest of the block is zero
            }
            k += run;
            // Refuses a run that leads past the last coefficient, and sizes above the 10 bits that
            // 8-bit samples can need.
            if (k > 63 || size > 10)
                return false;
            passExtraBits(reader, size);
            ++k;
        }
        // Checking once per block is enough: padding is only zeros, and a block ends after at most
        // 64 symbols.
        return !reader.overrun();
    }

    // The bits must be taken in the counting pass as well, or the next symbol would be read from
    // the wrong place.
    void passExtraBits(BitReader &reader, int size)
    {
        const std::uint32_t bits = reader.take(size);
        if (m_writer && size)
            m_writer->put(bits, size);
    }

    const Frame &m_frame;
    const Tables &m_tables;
    Counts *m_counts = nullptr;
    const Tables *m_fitted = nullptr;
    BitWriter *m_writer = nullptr;
};

// The stored length counts its own two bytes but not the marker. 0 stands for a header that is cut
// short; the caller refuses anything below 2.
std::size_t segmentLength(std::span<const std::uint8_t> jpeg, std::size_t at)
{
    return at + 4 <= jpeg.size() ? std::size_t(jpeg[at + 2] << 8 | jpeg[at + 3]) : 0;
}

// Takes a frame header with 8-bit samples and a known size; a height of 0, which JPEG lets a later
// segment supply, is refused. Three components need exactly 6 + 3 * 3 = 15 bytes.
std::optional<Frame> readFrame(std::span<const std::uint8_t> body)
{
    if (body.size() < 6 || body[0] != 8)
        return std::nullopt;
    Frame frame;
    frame.height = body[1] << 8 | body[2];
    frame.width = body[3] << 8 | body[4];
    const int count = body[5];
    if (frame.width == 0 || frame.height == 0 || count == 0 || body.size() != 6u + 3u * count)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t *field = body.data() + 6 + 3 * i;
        // The factors share one byte: 0x21 means 2 across and 1 down. Both are checked to be 1 to
        // 4, so the unit sizes in walk are never zero.
        Component c{field[0], field[1] >> 4, field[1] & 15, 0, 0};
        if (c.horizontal < 1 || c.horizontal > 4 || c.vertical < 1 || c.vertical > 4)
            return std::nullopt;
        frame.components.push_back(c);
    }
    return frame;
}

// One segment may hold several tables back to back, and a later table replaces an earlier one in
// the same slot. Tables read before a failure stay in place, so false must end the work.
bool readTables(std::span<const std::uint8_t> body, Tables &tables)
{
    std::size_t at = 0;
    while (at < body.size()) {
        // Each table starts with 17 bytes: class and slot, then the number of codes of each length
        // from 1 to 16.
        if (body.size() - at < 17)
            return false;
        const int tableClass = body[at] >> 4;
        const int slot = body[at] & 15;
        if (tableClass > 1 || slot >= TableSlots)
            return false;
        HuffmanSpec spec;
        std::size_t total = 0;
        for (int n = 1; n <= 16; ++n)
            total += spec.counts[n] = body[at + n];
        at += 17;
        // The symbol total comes from the file, so it is compared with what is left before the
        // symbols are copied.
        if (body.size() - at < total)
            return false;
        spec.symbols.assign(body.begin() + static_cast<long>(at),
                            body.begin() + static_cast<long>(at + total));
        at += total;
        auto code = HuffmanCode::from(spec);
        if (!code)
            return false;
        (tableClass == 0 ? tables.dc : tables.ac)[static_cast<std::size_t>(slot)] = std::move(code);
    }
    return true;
}

/** Takes the scan's table choices into the frame's components; false unless it codes all of them, in order,
 * sequentially, with tables defined. */
bool readScan(std::span<const std::uint8_t> body, Frame &frame, const Tables &tables)
{
    const std::size_t count = body.empty() ? 0 : body[0];
    // One count byte, two bytes per component and three closing bytes: a scan of three components
    // has 10.
    if (count != frame.components.size() || body.size() != 1 + 2 * count + 3)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        Component &c = frame.components[i];
        const std::uint8_t *field = body.data() + 1 + 2 * i;
        c.dcSlot = field[1] >> 4;
        c.acSlot = field[1] & 15;
        // The range checks come first because the lookups after them index the table arrays.
        if (field[0] != c.id || c.dcSlot >= TableSlots || c.acSlot >= TableSlots ||
            !tables.dc[static_cast<std::size_t>(c.dcSlot)] || !tables.ac[static_cast<std::size_t>(c.acSlot)])
            return false;
    }
    const std::uint8_t *spectral = body.data() + 1 + 2 * count;
    // Coefficients 0 to 63 with no successive approximation, so the one scan carries whole blocks.
    return spectral[0] == 0 && spectral[1] == 63 && spectral[2] == 0;
}

/** Where the scan's coded data ends: the first marker that is not a stuffed zero. */
std::size_t scanEnd(std::span<const std::uint8_t> jpeg, std::size_t at)
{
    // A restart marker ends the search too, and the caller then refuses the file since the end
    // marker must follow. Stopping here also guarantees that each 0xff in the data has the zero
    // that BitReader skips.
    for (; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == Marker && jpeg[at + 1] != 0)
            return at;
    return jpeg.size();
}

// The length covers itself, the class and slot byte, 16 counts and the symbols: 12 symbols give
// 31. Entry 0 of the counts is left out, as codes have at least one bit.
void appendTable(std::vector<std::uint8_t> &out, int tableClass, int slot, const HuffmanSpec &spec)
{
    const std::size_t length = 2 + 1 + 16 + spec.symbols.size();
    out.insert(out.end(),
               {Marker, DefineHuffmanTables, static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length & 0xff), static_cast<std::uint8_t>(tableClass << 4 | slot)});
    out.insert(out.end(), spec.counts.begin() + 1, spec.counts.end());
    out.insert(out.end(), spec.symbols.begin(), spec.symbols.end());
}

/** The fitted tables, each written as its own segment in the order the scan first names them. */
std::optional<Tables> fitTables(const Frame &frame, const Counts &counts, std::vector<std::uint8_t> &out)
{
    Tables fitted;
    for (const Component &c : frame.components)
        for (const int tableClass : {0, 1}) {
            const auto slot = static_cast<std::size_t>(tableClass == 0 ? c.dcSlot : c.acSlot);
            auto &code = (tableClass == 0 ? fitted.dc : fitted.ac)[slot];
            // A slot shared by several components is fitted and written once, from their joint
            // tally.
            if (code)
                continue;
            const HuffmanSpec spec = fittedHuffmanSpec((tableClass == 0 ? counts.dc : counts.ac)[slot]);
            code = HuffmanCode::from(spec);
            if (!code)
                return std::nullopt;
            appendTable(out, tableClass, static_cast<int>(slot), spec);
        }
    return fitted;
}

} // namespace

std::optional<std::vector<std::uint8_t>> withFittedHuffmanTables(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != Marker || jpeg[1] != StartOfImage)
        return std::nullopt;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.reserve(jpeg.size());
    Tables tables;
    std::optional<Frame> frame;
    std::size_t at = 2;
    for (;;) {
        // Extra 0xff bytes before a marker are stepped over and so do not reach the output.
        while (at + 1 < jpeg.size() && jpeg[at] == Marker && jpeg[at + 1] == Marker)
            ++at; // fill bytes
        if (at + 4 > jpeg.size() || jpeg[at] != Marker)
            return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = segmentLength(jpeg, at);
        // Past this check the segment lies wholly inside the input, so the subspan and the copies
        // below stay in range.
        if (length < 2 || at + 2 + length > jpeg.size())
            return std::nullopt;
        const auto body = jpeg.subspan(at + 4, length - 2);
        const std::size_t next = at + 2 + length;

        if (marker == DefineHuffmanTables) {
            if (!readTables(body, tables))
                return std::nullopt;
            // Not copied: the fitted tables take its place, and tables that the scan does not name
            // disappear.
            at = next;
            continue;
        }
        if (isFrameMarker(marker)) {
            // A second frame header is refused, as is any coding other than baseline or extended
            // sequential Huffman.
            if (frame || (marker != BaselineFrame && marker != ExtendedFrame) || !(frame = readFrame(body)))
                return std::nullopt;
        } else if (marker == DefineRestartInterval) {
            // An interval of 0 means no restarts and is copied through; another value would put
            // markers inside the scan, which the walker does not handle.
            if (body.size() != 2 || body[0] || body[1])
                return std::nullopt;
        } else if (marker == StartOfScan) {
            if (!frame || !readScan(body, *frame, tables))
                return std::nullopt;
            const std::size_t end = scanEnd(jpeg, next);
            // The end marker must be the last two bytes. If scanEnd found no marker, end is the
            // input size and the first test fails before jpeg[end + 1] is read.
            if (end + 2 != jpeg.size() || jpeg[end + 1] != EndOfImage)
                return std::nullopt;
            const auto data = jpeg.subspan(next, end - next);
            // The walker keeps references, so frame, with the slots readScan has just set, and
            // tables must outlive it.
            ScanWalker walker(*frame, tables);
            Counts counts;
            if (!walker.count(data, counts))
                return std::nullopt;
            // Appends the new table segments to out, ahead of the scan header copied next.
            const auto fitted = fitTables(*frame, counts, out);
            if (!fitted)
                return std::nullopt;
            // The scan header is copied as it is, because the fitted tables keep the slot numbers
            // it names.
            out.insert(out.end(), jpeg.begin() + static_cast<long>(at),
                       jpeg.begin() + static_cast<long>(next));
            if (!walker.write(data, *fitted, out))
                return std::nullopt;
            out.insert(out.end(), {Marker, EndOfImage});
            return out;
        } else if (marker < 0xc0 || marker == StartOfImage || marker == EndOfImage ||
                   (marker >= 0xd0 && marker <= 0xd7)) {
            return std::nullopt; // not a segment that may stand before the scan
        }
        // Other segments, such as application data, comments, quantization tables and the frame
        // header, pass through byte for byte.
        out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.begin() + static_cast<long>(next));
        at = next;
    }
}

} // namespace iview
