#include "writers/palettegif.h"

#include <algorithm>
#include <bit>

namespace iview {

namespace {

constexpr std::uint32_t TransparentKey = 0; // no opaque colour has this key: an opaque key's top byte is 0xFF
constexpr int LargestCodeBits = 12;

/** GIF's variable-length LZW codes, packed from the lowest bit, in sub-blocks of up to 255 bytes. */
class CodeWriter
{
public:
    explicit CodeWriter(const std::function<bool(std::span<const std::uint8_t>)> &out) : m_out(out) {}

    void put(unsigned code, int bits)
    {
        m_buffer |= static_cast<std::uint32_t>(code) << m_count;
        for (m_count += bits; m_count >= 8; m_count -= 8, m_buffer >>= 8)
            putByte(static_cast<std::uint8_t>(m_buffer & 0xFF));
    }

    /** The last bits, the last sub-block and the block terminator. */
    bool finish()
    {
        if (m_count > 0)
            putByte(static_cast<std::uint8_t>(m_buffer & 0xFF));
        m_count = 0;
        flushBlock();
        const std::uint8_t terminator = 0;
        m_ok = m_ok && m_out({&terminator, 1});
        return m_ok;
    }

private:
    void putByte(std::uint8_t byte)
    {
        m_block[1 + m_blockLength++] = byte;
        if (m_blockLength == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (m_blockLength == 0)
            return;
        m_block[0] = static_cast<std::uint8_t>(m_blockLength);
        m_ok = m_ok && m_out({m_block.data(), m_blockLength + 1});
        m_blockLength = 0;
    }

    const std::function<bool(std::span<const std::uint8_t>)> &m_out;
    std::uint32_t m_buffer = 0;
    int m_count = 0;
    std::array<std::uint8_t, 256> m_block{};
    std::size_t m_blockLength = 0;
    bool m_ok = true;
};

/**
 * The strings of the LZW table: for a string's code and the index that follows it, the code of the longer
 * string. Emptied in one step, as a clear code empties it every 4,000 codes or so.
 */
class StringTable
{
public:
    std::optional<unsigned> find(unsigned prefix, std::uint8_t index) const
    {
        const std::uint32_t key = prefix << 8 | index;
        for (std::size_t slot = start(key);; slot = (slot + 1) % Slots) {
            if (m_round[slot] != m_current)
                return std::nullopt;
            if (m_key[slot] == key)
                return m_code[slot];
        }
    }
    void add(unsigned prefix, std::uint8_t index, unsigned code)
    {
        const std::uint32_t key = prefix << 8 | index;
        std::size_t slot = start(key);
        while (m_round[slot] == m_current)
            slot = (slot + 1) % Slots;
        m_round[slot] = m_current;
        m_key[slot] = key;
        m_code[slot] = static_cast<std::uint16_t>(code);
    }
    void clear() { ++m_current; }

private:
    static constexpr std::size_t Slots = 16384; // four times the codes, so probes stay short
    static std::size_t start(std::uint32_t key) { return (key * 2654435761u) >> 18; }

    std::vector<std::uint32_t> m_round = std::vector<std::uint32_t>(Slots);
    std::vector<std::uint32_t> m_key = std::vector<std::uint32_t>(Slots);
    std::vector<std::uint16_t> m_code = std::vector<std::uint16_t>(Slots);
    std::uint32_t m_current = 1;
};

/** The indices as LZW data of the given minimum code size, with a clear code whenever the table is full. */
bool compress(const std::vector<std::uint8_t> &indices, int minimumCodeSize,
              const std::function<bool(std::span<const std::uint8_t>)> &out)
{
    const std::uint8_t size = static_cast<std::uint8_t>(minimumCodeSize);
    if (!out({&size, 1}))
        return false;
    CodeWriter codes(out);
    const unsigned clear = 1u << minimumCodeSize, end = clear + 1;
    StringTable strings;
    unsigned lastCode = end;
    int bits = minimumCodeSize + 1;
    codes.put(clear, bits);
    if (indices.empty()) {
        codes.put(end, bits);
        return codes.finish();
    }
    unsigned prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t index = indices[i];
        if (const auto longer = strings.find(prefix, index)) {
            prefix = *longer;
            continue;
        }
        codes.put(prefix, bits);
        strings.add(prefix, index, ++lastCode);
        // The decoder, one string behind, widens its codes when its table reaches the next power of two.
        if (lastCode >= (1u << bits))
            ++bits;
        if (lastCode == (1u << LargestCodeBits) - 1) {
            codes.put(clear, bits);
            strings.clear();
            lastCode = end;
            bits = minimumCodeSize + 1;
        }
        prefix = index;
    }
    codes.put(prefix, bits);
    // Reading that last string, the decoder adds the entry it lagged behind with, and may widen for the end.
    if (lastCode > end && lastCode + 1 == (1u << bits) && bits < LargestCodeBits)
        ++bits;
    codes.put(end, bits);
    return codes.finish();
}

void put16(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

} // namespace

PaletteFit::PaletteFit(int bands) : m_bands(bands)
{
}

std::optional<std::uint8_t> PaletteFit::indexOf(std::uint32_t key)
{
    const auto added = [this](std::array<std::uint8_t, 3> colour) -> std::optional<std::uint8_t> {
        if (m_palette.size() == 256)
            return std::nullopt;
        m_palette.push_back(colour);
        return static_cast<std::uint8_t>(m_palette.size() - 1);
    };
    if (key == TransparentKey) {
        if (!m_transparent)
            m_transparent = added({0, 0, 0});
        return m_transparent;
    }
    std::size_t slot = (key * 2654435761u) >> 22;
    for (; m_keys[slot] != 0; slot = (slot + 1) % m_keys.size())
        if (m_keys[slot] == key)
            return m_values[slot];
    const auto index = added({static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                              static_cast<std::uint8_t>(key)});
    if (index) {
        m_keys[slot] = key;
        m_values[slot] = *index;
    }
    return index;
}

bool PaletteFit::add(std::span<const std::uint8_t> samples)
{
    const auto bands = static_cast<std::size_t>(m_bands);
    const bool alpha = m_bands % 2 == 0, grey = m_bands <= 2;
    for (std::size_t at = 0; m_fits && at + bands <= samples.size(); at += bands) {
        const std::uint8_t *pixel = samples.data() + at;
        const std::uint8_t opacity = alpha ? pixel[bands - 1] : 255;
        if (opacity != 0 && opacity != 255) {
            m_fits = false;
            break;
        }
        const std::uint32_t red = pixel[0], green = grey ? pixel[0] : pixel[1],
                            blue = grey ? pixel[0] : pixel[2];
        const std::uint32_t key = opacity == 0 ? TransparentKey : 0xFF000000u | red << 16 | green << 8 | blue;
        const auto index = indexOf(key);
        if (!index)
            m_fits = false;
        else
            m_indices.push_back(*index);
    }
    return m_fits;
}

bool writePaletteGif(std::uint32_t width, std::uint32_t height, const PaletteFit &colours,
                     const std::function<bool(std::span<const std::uint8_t>)> &out)
{
    const auto &palette = colours.palette();
    // The table holds a power of two of at least 2 entries; the ones past the colours stay black, unused.
    const int tableBits =
        std::max(1, static_cast<int>(std::bit_width(std::max<std::size_t>(palette.size(), 2) - 1)));
    std::vector<std::uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
    put16(head, width);
    put16(head, height);
    head.push_back(static_cast<std::uint8_t>(0x80 | (tableBits - 1) << 4 | (tableBits - 1)));
    head.push_back(0); // background
    head.push_back(0); // aspect ratio
    for (std::size_t entry = 0; entry < (std::size_t{1} << tableBits); ++entry)
        for (int channel = 0; channel < 3; ++channel)
            head.push_back(entry < palette.size() ? palette[entry][static_cast<std::size_t>(channel)] : 0);
    if (const auto transparent = colours.transparentIndex()) {
        head.insert(head.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, *transparent, 0x00});
    }
    head.push_back(',');
    put16(head, 0);
    put16(head, 0);
    put16(head, width);
    put16(head, height);
    head.push_back(0); // no local table, not interlaced
    if (!out(head))
        return false;
    if (!compress(colours.indices(), std::max(2, tableBits), out))
        return false;
    const std::uint8_t trailer = ';';
    return out({&trailer, 1});
}

} // namespace iview
