#include "jpegtables/entropyscan.h"

#include "base/byteorder.h"

#include <algorithm>

namespace iview {

namespace {

/** Whether any byte of the word is 0xff: a zero byte in its complement. */
bool hasMarkerByte(std::uint64_t word)
{
    const std::uint64_t complement = ~word;
    return ((complement - 0x0101010101010101u) & ~complement & 0x8080808080808080u) != 0;
}

/**
 * Reads the entropy-coded bytes of a scan as bits, dropping the zero stuffed after each 0xff. The bits held
 * stand at the top of one word, the next one highest, so that a symbol costs a shift, a table look-up and a
 * shift: the walk's pace is that chain's.
 */
class BitReader
{
public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    /** Makes at least 32 bits ready: enough for a code and the extra bits after it. */
    void refill()
    {
        if (m_count < 32)
            fill();
    }
    /** The next 16 bits, most significant first, without taking them; zeros past the end. Needs refill(). */
    std::uint32_t peek16() const { return static_cast<std::uint32_t>(m_bits >> 48); }
    void skip(int count)
    {
        m_bits <<= count;
        m_count -= count;
    }
    /** The count bits (0 to 16) after the next skipped ones (up to 16), without taking them. */
    std::uint32_t after(int skipped, int count) const
    {
        return static_cast<std::uint32_t>((m_bits << skipped) >> 32 >> (32 - count));
    }
    /** Whether bits past the end were taken: the data is cut short. */
    bool overrun() const { return m_count < m_padding; }
    /** Whether the scan ended here: every byte read, and no more than padding left of the last one. */
    bool atEnd() const { return m_at >= m_data.size() && m_count >= m_padding && m_count - m_padding < 8; }

private:
    void fill()
    {
        // Most often the next eight bytes hold no 0xff: as many of them as fit, in one step. The bits of a
        // byte only partly taken in are taken in again, whole, by the next fill.
        if (m_data.size() - m_at >= 8) {
            const std::uint64_t word = be64(m_data.data() + m_at);
            if (!hasMarkerByte(word)) {
                const int bytes = (64 - m_count) >> 3;
                m_bits |= word >> m_count;
                m_count += 8 * bytes;
                m_at += static_cast<std::size_t>(bytes);
                return;
            }
        }
        while (m_count <= 56) {
            std::uint8_t byte = 0;
            if (m_at < m_data.size()) {
                byte = m_data[m_at++];
                if (byte == JpegMarker)
                    ++m_at; // its stuffed zero: the data ends before the first 0xff that is not stuffed
            } else {
                m_padding += 8;
            }
            m_bits |= std::uint64_t(byte) << (56 - m_count);
            m_count += 8;
        }
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_at = 0;
    std::uint64_t m_bits = 0; // the bits held, from the top; below them zeros or the next byte's first bits
    int m_count = 0;
    int m_padding = 0; // zero bits put in past the end, the last ones held
};

/**
 * Writes bits as entropy-coded bytes, stuffing a zero after each 0xff. The bits gather in one word, which
 * goes out whole, eight bytes at once, into room made at the end of the vector a step ahead (within what the
 * caller reserved, no step moves the vector); the room not used is trimmed when finished.
 */
class BitWriter
{
public:
    explicit BitWriter(std::vector<std::uint8_t> &out) : m_out(out), m_at(out.size()) {}

    /** Up to 32 bits. */
    void put(std::uint32_t bits, int count)
    {
        m_free -= count;
        if (m_free >= 0) {
            m_bits = (m_bits << count) | bits;
            return;
        }
        // The word is full: it goes out with the first of these bits, and the rest start the next. Bits of
        // `bits` above those are shifted out of the word before it goes.
        const int over = -m_free;
        emit((m_bits << (count - over)) | (std::uint64_t(bits) >> over));
        m_bits = bits;
        m_free += 64;
    }
    /** Fills the last byte with ones, as encoders pad it, writes what is held and trims the room left. */
    void finish()
    {
        const int held = 64 - m_free;
        if (held % 8)
            put((1u << (8 - held % 8)) - 1, 8 - held % 8);
        const std::uint64_t last = m_free == 64 ? 0 : m_bits << m_free;
        for (int i = 0; i < (64 - m_free) / 8; ++i)
            putByte(static_cast<std::uint8_t>(last >> (56 - 8 * i)));
        m_out.resize(m_at);
    }

private:
    static constexpr std::size_t Slack = 16; // room for eight bytes, each stuffed
    static constexpr std::size_t Step =
        64 * 1024; // the room made at a time: a step's pages, no more, touched

    void emit(std::uint64_t word)
    {
        if (m_out.size() - m_at < Slack)
            m_out.resize(m_out.size() + Step);
        if (!hasMarkerByte(word)) {
            putBe64(m_out.data() + m_at, word);
            m_at += 8;
            return;
        }
        for (int i = 0; i < 8; ++i)
            putByte(static_cast<std::uint8_t>(word >> (56 - 8 * i)));
    }

    void putByte(std::uint8_t byte)
    {
        if (m_out.size() - m_at < 2)
            m_out.resize(m_out.size() + Step);
        m_out[m_at++] = byte;
        if (byte == JpegMarker)
            m_out[m_at++] = 0;
    }

    std::vector<std::uint8_t> &m_out;
    std::size_t m_at;         // where the next byte goes
    std::uint64_t m_bits = 0; // the last 64 - m_free bits held, at the bottom
    int m_free = 64;
};

/** One symbol and the extra bits after it, which its low four bits count; length 0 when no code matched. */
struct Symbol
{
    std::uint8_t value = 0;
    int length = 0;
    std::uint32_t extra = 0;
};

/**
 * The next symbol of the code; its extra bits taken when wanted, skipped otherwise. Always inlined: called
 * where it is not, the reader's state goes through memory once a symbol, and the walk takes twice as long.
 */
template <bool WantExtra>
[[gnu::always_inline]] inline Symbol nextSymbol(BitReader &reader, const HuffmanCode &code)
{
    reader.refill();
    const HuffmanCode::Match match = code.match(reader.peek16());
    if (match.length() == 0)
        return {};
    std::uint32_t extra = 0;
    if constexpr (WantExtra)
        extra = reader.after(match.length(), match.symbol() & 15);
    reader.skip(match.withExtra());
    return {match.symbol(), match.length(), extra};
}

/** Tallies each symbol by its table. */
class Tally
{
public:
    static constexpr bool WantsExtra = false;

    explicit Tally(ScanCounts &counts) : m_counts(counts) {}

    std::uint64_t *dcTable(const ScanComponent &c) const
    {
        return m_counts.dc[static_cast<std::size_t>(c.dcSlot)].data();
    }
    std::uint64_t *acTable(const ScanComponent &c) const
    {
        return m_counts.ac[static_cast<std::size_t>(c.acSlot)].data();
    }

    void put(std::uint64_t *counts, const Symbol &symbol) { ++counts[symbol.value]; }

    void finish() {}

private:
    ScanCounts &m_counts;
};

/** Writes each symbol again with other tables and the same extra bits. */
class Rewrite
{
public:
    static constexpr bool WantsExtra = true;

    Rewrite(const ScanTables &to, std::vector<std::uint8_t> &out) : m_to(to), m_writer(out) {}

    const HuffmanCode *dcTable(const ScanComponent &c) const
    {
        return &*m_to.dc[static_cast<std::size_t>(c.dcSlot)];
    }
    const HuffmanCode *acTable(const ScanComponent &c) const
    {
        return &*m_to.ac[static_cast<std::size_t>(c.acSlot)];
    }

    void put(const HuffmanCode *code, const Symbol &symbol)
    {
        const int extra = symbol.value & 15;
        m_writer.put(std::uint32_t(code->code(symbol.value)) << extra | symbol.extra,
                     code->length(symbol.value) + extra);
    }

    void finish() { m_writer.finish(); }

private:
    const ScanTables &m_to;
    BitWriter m_writer;
};

/**
 * Walks every block of the scan as its codes give it, each symbol to the sink: tallied, or written again
 * with other tables. False when the symbols do not make exactly the frame's blocks.
 */
template <typename Sink> class ScanWalker
{
public:
    ScanWalker(const ScanFrame &frame, const ScanTables &tables, std::span<const std::uint8_t> data,
               Sink &sink)
        : m_frame(frame), m_tables(tables), m_reader(data), m_sink(sink)
    {
    }

    bool walk()
    {
        int maxHorizontal = 1;
        int maxVertical = 1;
        std::vector<Coding> codings;
        for (const ScanComponent &c : m_frame.components) {
            maxHorizontal = std::max(maxHorizontal, c.horizontal);
            maxVertical = std::max(maxVertical, c.vertical);
            codings.push_back({&*m_tables.dc[static_cast<std::size_t>(c.dcSlot)],
                               &*m_tables.ac[static_cast<std::size_t>(c.acSlot)], m_sink.dcTable(c),
                               m_sink.acTable(c)});
        }
        if (m_frame.components.size() == 1) {
            // A scan of one component codes its own blocks, one per unit, however it is sampled.
            const ScanComponent &c = m_frame.components.front();
            const long columns = (ceilDiv(long(m_frame.width) * c.horizontal, maxHorizontal) + 7) / 8;
            const long rows = (ceilDiv(long(m_frame.height) * c.vertical, maxVertical) + 7) / 8;
            for (long block = 0; block < columns * rows; ++block)
                if (!walkBlock(codings.front()))
                    return false;
        } else {
            const long units =
                ceilDiv(m_frame.width, 8L * maxHorizontal) * ceilDiv(m_frame.height, 8L * maxVertical);
            for (long unit = 0; unit < units; ++unit)
                for (std::size_t i = 0; i < m_frame.components.size(); ++i) {
                    const ScanComponent &c = m_frame.components[i];
                    for (int block = 0; block < c.horizontal * c.vertical; ++block)
                        if (!walkBlock(codings[i]))
                            return false;
                }
        }
        if (!m_reader.atEnd())
            return false;
        m_sink.finish();
        return true;
    }

private:
    using SinkTable = decltype(std::declval<Sink>().dcTable(std::declval<const ScanComponent &>()));

    /** One component's tables on either side, looked up once for all its blocks. */
    struct Coding
    {
        const HuffmanCode *dcFrom;
        const HuffmanCode *acFrom;
        SinkTable dcTo;
        SinkTable acTo;
    };

    static long ceilDiv(long a, long b) { return (a + b - 1) / b; }

    /** The next symbol, from the reader to the sink. */
    Symbol pass(BitReader &reader, const HuffmanCode *from, const SinkTable &to)
    {
        const Symbol symbol = nextSymbol<Sink::WantsExtra>(reader, *from);
        if (symbol.length)
            m_sink.put(to, symbol);
        return symbol;
    }

    bool walkBlock(const Coding &coding)
    {
        // A copy that nothing else can reach stays in registers; the reader itself would be read back from
        // memory after each tally, which the compiler cannot tell apart from it.
        BitReader reader = m_reader;
        const bool whole = walkBlock(reader, coding);
        m_reader = reader;
        return whole;
    }

    bool walkBlock(BitReader &reader, const Coding &coding)
    {
        const Symbol dc = pass(reader, coding.dcFrom, coding.dcTo);
        // A DC difference has at most 11 bits; 12 to 15 would take extra bits no block holds.
        if (dc.length == 0 || dc.value > 11)
            return false;
        for (int k = 1; k < 64;) {
            const Symbol ac = pass(reader, coding.acFrom, coding.acTo);
            if (ac.length == 0)
                return false;
            const int run = ac.value >> 4;
            const int size = ac.value & 15;
            if (size == 0) {
                if (run == 15) {
                    k += 16;
                    continue;
                }
                if (run != 0)
                    return false;
                break; // the rest of the block is zero
            }
            k += run;
            if (k > 63 || size > 10)
                return false;
            ++k;
        }
        return !reader.overrun();
    }

    const ScanFrame &m_frame;
    const ScanTables &m_tables;
    BitReader m_reader;
    Sink &m_sink;
};

} // namespace

bool countScanSymbols(const ScanFrame &frame, const ScanTables &tables, std::span<const std::uint8_t> data,
                      ScanCounts &counts)
{
    Tally sink(counts);
    return ScanWalker(frame, tables, data, sink).walk();
}

bool recodeScan(const ScanFrame &frame, const ScanTables &from, const ScanTables &to,
                std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out)
{
    Rewrite sink(to, out);
    return ScanWalker(frame, from, data, sink).walk();
}

} // namespace iview
