#include "jpegtables/entropyscan.h"

#include <algorithm>

namespace iview {

namespace {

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

    void put(std::uint32_t bits, int count)
    {
        m_bits = (m_bits << count) | bits;
        m_count += count;
        while (m_count >= 8) {
            m_count -= 8;
            const auto byte = static_cast<std::uint8_t>(m_bits >> m_count);
            m_out.push_back(byte);
            if (byte == JpegMarker)
                m_out.push_back(0);
        }
    }
    /** Fills the last byte with ones, as encoders pad it. */
    void finish()
    {
        if (m_count > 0)
            put((1u << (8 - m_count)) - 1, 8 - m_count);
    }

private:
    std::vector<std::uint8_t> &m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

/**
 * Walks every block of the scan. Counting, it tallies the symbols; writing, it writes each one again with
 * other tables and the same extra bits. False when the data does not decode.
 */
class ScanWalker
{
public:
    ScanWalker(const ScanFrame &frame, const ScanTables &tables) : m_frame(frame), m_tables(tables) {}

    bool count(std::span<const std::uint8_t> data, ScanCounts &counts)
    {
        m_counts = &counts;
        m_writer = nullptr;
        return walk(data);
    }
    bool write(std::span<const std::uint8_t> data, const ScanTables &fitted, std::vector<std::uint8_t> &out)
    {
        BitWriter writer(out);
        m_counts = nullptr;
        m_fitted = &fitted;
        m_writer = &writer;
        if (!walk(data))
            return false;
        writer.finish();
        return true;
    }

private:
    bool walk(std::span<const std::uint8_t> data)
    {
        BitReader reader(data);
        int maxHorizontal = 1;
        int maxVertical = 1;
        for (const ScanComponent &c : m_frame.components) {
            maxHorizontal = std::max(maxHorizontal, c.horizontal);
            maxVertical = std::max(maxVertical, c.vertical);
        }
        if (m_frame.components.size() == 1) {
            // A scan of one component codes its own blocks, one per unit, however it is sampled.
            const ScanComponent &c = m_frame.components.front();
            const long columns = (ceilDiv(long(m_frame.width) * c.horizontal, maxHorizontal) + 7) / 8;
            const long rows = (ceilDiv(long(m_frame.height) * c.vertical, maxVertical) + 7) / 8;
            for (long block = 0; block < columns * rows; ++block)
                if (!walkBlock(reader, c))
                    return false;
        } else {
            const long units =
                ceilDiv(m_frame.width, 8L * maxHorizontal) * ceilDiv(m_frame.height, 8L * maxVertical);
            for (long unit = 0; unit < units; ++unit)
                for (std::size_t i = 0; i < m_frame.components.size(); ++i) {
                    const ScanComponent &c = m_frame.components[i];
                    for (int block = 0; block < c.horizontal * c.vertical; ++block)
                        if (!walkBlock(reader, c))
                            return false;
                }
        }
        return reader.atEnd();
    }

    static long ceilDiv(long a, long b) { return (a + b - 1) / b; }

    bool walkSymbol(BitReader &reader, const HuffmanCode &code, std::uint64_t *counts,
                    const HuffmanCode *fitted, std::uint8_t &symbol)
    {
        const HuffmanCode::Match match = code.match(reader.peek16());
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

    bool walkBlock(BitReader &reader, const ScanComponent &c)
    {
        const HuffmanCode &dc = *m_tables.dc[static_cast<std::size_t>(c.dcSlot)];
        const HuffmanCode &ac = *m_tables.ac[static_cast<std::size_t>(c.acSlot)];
        std::uint64_t *dcCounts =
            m_counts ? m_counts->dc[static_cast<std::size_t>(c.dcSlot)].data() : nullptr;
        std::uint64_t *acCounts =
            m_counts ? m_counts->ac[static_cast<std::size_t>(c.acSlot)].data() : nullptr;
        const HuffmanCode *dcFitted = m_fitted ? &*m_fitted->dc[static_cast<std::size_t>(c.dcSlot)] : nullptr;
        const HuffmanCode *acFitted = m_fitted ? &*m_fitted->ac[static_cast<std::size_t>(c.acSlot)] : nullptr;

        std::uint8_t symbol = 0;
        if (!walkSymbol(reader, dc, dcCounts, dcFitted, symbol) || symbol > 11)
            return false;
        passExtraBits(reader, symbol);
        for (int k = 1; k < 64;) {
            if (!walkSymbol(reader, ac, acCounts, acFitted, symbol))
                return false;
            const int run = symbol >> 4;
            const int size = symbol & 15;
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
            passExtraBits(reader, size);
            ++k;
        }
        return !reader.overrun();
    }

    void passExtraBits(BitReader &reader, int size)
    {
        const std::uint32_t bits = reader.take(size);
        if (m_writer && size)
            m_writer->put(bits, size);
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
    return ScanWalker(frame, tables).count(data, counts);
}

bool recodeScan(const ScanFrame &frame, const ScanTables &from, const ScanTables &to,
                std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out)
{
    return ScanWalker(frame, from).write(data, to, out);
}

} // namespace iview
