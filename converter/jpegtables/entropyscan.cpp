#include "jpegtables/entropyscan.h"

#include <algorithm>

namespace iview {

namespace {

/** Reads the entropy-coded bytes of a scan as bits, dropping the zero stuffed after each 0xff. */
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
    std::uint32_t peek16() const { return static_cast<std::uint32_t>(m_bits >> (m_count - 16)) & 0xffff; }
    void skip(int count) { m_count -= count; }
    /** The next count bits (up to 16), taken; needs refill() for them. */
    std::uint32_t take(int count)
    {
        m_count -= count;
        return static_cast<std::uint32_t>(m_bits >> m_count) & ((1u << count) - 1);
    }
    /** Whether bits past the end were taken: the data is cut short. */
    bool overrun() const { return m_count < m_padding; }
    /** Whether the scan ended here: every byte read, and no more than padding left of the last one. */
    bool atEnd() const { return m_at >= m_data.size() && m_count >= m_padding && m_count - m_padding < 8; }

private:
    void fill()
    {
        while (m_count <= 56) {
            std::uint8_t byte = 0;
            if (m_at < m_data.size()) {
                byte = m_data[m_at++];
                if (byte == JpegMarker)
                    ++m_at; // its stuffed zero: the data ends before the first 0xff that is not stuffed
            } else {
                m_padding += 8;
            }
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

    /** Up to 32 bits; they go out four bytes at a time. */
    void put(std::uint32_t bits, int count)
    {
        m_bits = (m_bits << count) | bits;
        m_count += count;
        if (m_count >= 32) {
            m_count -= 32;
            const auto word = static_cast<std::uint32_t>(m_bits >> m_count);
            // No byte of the word is 0xff (none of its complement is zero): the four bytes as they are.
            const std::uint32_t complement = ~word;
            if (((complement - 0x01010101u) & ~complement & 0x80808080u) == 0) {
                m_out.insert(m_out.end(),
                             {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                              static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
            } else {
                for (int shift = 24; shift >= 0; shift -= 8)
                    putByte(static_cast<std::uint8_t>(word >> shift));
            }
        }
    }
    /** Fills the last byte with ones, as encoders pad it, and writes what is held. */
    void finish()
    {
        if (m_count % 8)
            put((1u << (8 - m_count % 8)) - 1, 8 - m_count % 8);
        while (m_count > 0) {
            m_count -= 8;
            putByte(static_cast<std::uint8_t>(m_bits >> m_count));
        }
    }

private:
    void putByte(std::uint8_t byte)
    {
        m_out.push_back(byte);
        if (byte == JpegMarker)
            m_out.push_back(0);
    }

    std::vector<std::uint8_t> &m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0; // bits held, fewer than 32 between calls
};

/**
 * Walks every block of the scan. Counting, it tallies the symbols; writing, it writes each one again with
 * other tables and the same extra bits. False when the data does not decode. The two are instances of one
 * walk, so that neither tests which it is once a symbol.
 */
template <bool Writing> class ScanWalker
{
public:
    ScanWalker(const ScanFrame &frame, const ScanTables &tables) : m_frame(frame), m_tables(tables) {}

    bool count(std::span<const std::uint8_t> data, ScanCounts &counts)
    {
        m_counts = &counts;
        return walk(data);
    }
    bool write(std::span<const std::uint8_t> data, const ScanTables &fitted, std::vector<std::uint8_t> &out)
    {
        BitWriter writer(out);
        m_fitted = &fitted;
        m_writer = &writer;
        if (!walk(data))
            return false;
        writer.finish();
        return true;
    }

private:
    /** One component's tables, looked up once for all its blocks. */
    struct Coding
    {
        const HuffmanCode *dc = nullptr;
        const HuffmanCode *ac = nullptr;
        std::uint64_t *dcCounts = nullptr;
        std::uint64_t *acCounts = nullptr;
        const HuffmanCode *dcFitted = nullptr;
        const HuffmanCode *acFitted = nullptr;
    };

    Coding codingOf(const ScanComponent &c) const
    {
        const auto dcSlot = static_cast<std::size_t>(c.dcSlot);
        const auto acSlot = static_cast<std::size_t>(c.acSlot);
        Coding coding{&*m_tables.dc[dcSlot], &*m_tables.ac[acSlot]};
        if constexpr (Writing) {
            coding.dcFitted = &*m_fitted->dc[dcSlot];
            coding.acFitted = &*m_fitted->ac[acSlot];
        } else {
            coding.dcCounts = m_counts->dc[dcSlot].data();
            coding.acCounts = m_counts->ac[acSlot].data();
        }
        return coding;
    }

    bool walk(std::span<const std::uint8_t> data)
    {
        BitReader reader(data);
        int maxHorizontal = 1;
        int maxVertical = 1;
        std::vector<Coding> codings;
        for (const ScanComponent &c : m_frame.components) {
            maxHorizontal = std::max(maxHorizontal, c.horizontal);
            maxVertical = std::max(maxVertical, c.vertical);
            codings.push_back(codingOf(c));
        }
        if (m_frame.components.size() == 1) {
            // A scan of one component codes its own blocks, one per unit, however it is sampled.
            const ScanComponent &c = m_frame.components.front();
            const long columns = (ceilDiv(long(m_frame.width) * c.horizontal, maxHorizontal) + 7) / 8;
            const long rows = (ceilDiv(long(m_frame.height) * c.vertical, maxVertical) + 7) / 8;
            for (long block = 0; block < columns * rows; ++block)
                if (!walkBlock(reader, codings.front()))
                    return false;
        } else {
            const long units =
                ceilDiv(m_frame.width, 8L * maxHorizontal) * ceilDiv(m_frame.height, 8L * maxVertical);
            for (long unit = 0; unit < units; ++unit)
                for (std::size_t i = 0; i < m_frame.components.size(); ++i) {
                    const ScanComponent &c = m_frame.components[i];
                    for (int block = 0; block < c.horizontal * c.vertical; ++block)
                        if (!walkBlock(reader, codings[i]))
                            return false;
                }
        }
        return reader.atEnd();
    }

    static long ceilDiv(long a, long b) { return (a + b - 1) / b; }

    /**
     * The next symbol of code and the extra bits after it, which its low four bits count: tallied, or
     * written again with the fitted code. Nothing (length 0) when no code matches.
     */
    HuffmanCode::Match walkSymbol(BitReader &reader, const HuffmanCode &code, std::uint64_t *counts,
                                  const HuffmanCode *fitted)
    {
        reader.refill();
        const HuffmanCode::Match match = code.match(reader.peek16());
        if (match.length == 0)
            return match;
        reader.skip(match.length);
        const int extra = match.symbol & 15;
        if constexpr (Writing) {
            const std::uint32_t bits = extra ? reader.take(extra) : 0;
            m_writer->put(std::uint32_t(fitted->code(match.symbol)) << extra | bits,
                          fitted->length(match.symbol) + extra);
        } else {
            ++counts[match.symbol];
            reader.skip(extra);
        }
        return match;
    }

    bool walkBlock(BitReader &reader, const Coding &coding)
    {
        const HuffmanCode::Match dc = walkSymbol(reader, *coding.dc, coding.dcCounts, coding.dcFitted);
        // A DC difference has at most 11 bits; 12 to 15 would take extra bits no block holds.
        if (dc.length == 0 || dc.symbol > 11)
            return false;
        for (int k = 1; k < 64;) {
            const HuffmanCode::Match ac = walkSymbol(reader, *coding.ac, coding.acCounts, coding.acFitted);
            if (ac.length == 0)
                return false;
            const int run = ac.symbol >> 4;
            const int size = ac.symbol & 15;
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
    ScanCounts *m_counts = nullptr;
    const ScanTables *m_fitted = nullptr;
    BitWriter *m_writer = nullptr;
};

} // namespace

bool countScanSymbols(const ScanFrame &frame, const ScanTables &tables, std::span<const std::uint8_t> data,
                      ScanCounts &counts)
{
    return ScanWalker<false>(frame, tables).count(data, counts);
}

bool recodeScan(const ScanFrame &frame, const ScanTables &from, const ScanTables &to,
                std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out)
{
    return ScanWalker<true>(frame, from).write(data, to, out);
}

} // namespace iview
