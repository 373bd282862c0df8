#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace iview {

/** A JPEG Huffman table as a DHT segment stores it: how many codes of each length, then the symbols in order.
 */
struct StoredHuffmanTable
{
    std::array<std::uint8_t, 17> counts{}; // counts[n]: codes of n bits, n from 1 to 16
    std::vector<std::uint8_t> symbols;
};

/** How often each of the 256 symbols of one table occurs in a scan. */
using SymbolCounts = std::array<std::uint64_t, 256>;

/**
 * The table that codes the symbols in the fewest bits, with no code longer than 16 bits and none all ones:
 * the construction of the JPEG standard's annex K, so that it matches what an encoder fitting its own tables
 * writes. Symbols that never occur get no code.
 */
StoredHuffmanTable fittedHuffmanTable(const SymbolCounts &counts);

/** A table's codes, to read symbols with and to write them. */
class HuffmanCode
{
public:
    /** Nothing when the table does not describe a prefix code (too many codes for their lengths). */
    static std::optional<HuffmanCode> from(const StoredHuffmanTable &stored);

    // Covers nearly every symbol of a photo in one step; the table stays within two pages.
    static constexpr int LookupBits = 11;

    /**
     * The symbol whose code starts the 16 bits given (most significant first), its length, and its length
     * with the extra bits that follow the code in a scan (the symbol's low four bits count them). Length 0
     * when no code does. One word, so that it stays in a register.
     */
    struct Match
    {
        std::uint32_t packed = 0; // (withExtra << 16) | (length << 8) | symbol

        std::uint8_t symbol() const { return static_cast<std::uint8_t>(packed); }
        int length() const { return static_cast<int>(packed >> 8 & 0xff); }
        int withExtra() const { return static_cast<int>(packed >> 16); }
    };
    Match match(std::uint32_t next16) const
    {
        // Inline: the scan walker asks once a symbol, millions of times for a photo.
        const std::uint32_t quick = m_lookup[next16 >> (16 - LookupBits)];
        if (quick)
            return {quick};
        return longMatch(next16);
    }

    bool has(std::uint8_t symbol) const { return m_length[symbol] != 0; }
    std::uint16_t code(std::uint8_t symbol) const { return m_code[symbol]; }
    int length(std::uint8_t symbol) const { return m_length[symbol]; }

private:
    Match longMatch(std::uint32_t next16) const;

    std::array<std::uint16_t, 256> m_code{};
    std::array<std::uint8_t, 256> m_length{};
    // Codes of up to LookupBits bits found in one step, as Match packs them; 0 where none starts.
    std::array<std::uint32_t, 1 << LookupBits> m_lookup{};
    // Longer codes: the largest code of each length (-1 when none) and where that length's symbols start.
    std::array<std::int32_t, 17> m_largest{};
    std::array<std::int32_t, 17> m_first{};
    std::array<std::int32_t, 17> m_firstCode{};
    std::vector<std::uint8_t> m_symbols;
};

} // namespace iview
