#include "jpegtables/huffmancode.h"

#include <limits>

namespace iview {

StoredHuffmanTable fittedHuffmanTable(const SymbolCounts &counts)
{
    // Symbol 256 occurs once and holds a place in the tree, so that the longest code, which it takes, is the
    // only all-ones one; it is dropped at the end.
    constexpr int Symbols = 257;
    std::array<std::uint64_t, Symbols> frequency{};
    std::copy(counts.begin(), counts.end(), frequency.begin());
    frequency[256] = 1;
    std::array<int, Symbols> codeSize{};
    std::array<int, Symbols> next{};
    next.fill(-1);

    // Merge the two rarest entries until one is left; ties go to the higher symbol, as the standard's
    // flow chart leaves them.
    const auto rarest = [&frequency](int except) {
        int found = -1;
        std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
        for (int i = 0; i < Symbols; ++i)
            if (frequency[i] && frequency[i] <= least && i != except) {
                least = frequency[i];
                found = i;
            }
        return found;
    };
    for (;;) {
        int first = rarest(-1);
        int second = rarest(first);
        if (second < 0)
            break;
        frequency[first] += frequency[second];
        frequency[second] = 0;
        ++codeSize[first];
        while (next[first] >= 0) {
            first = next[first];
            ++codeSize[first];
        }
        next[first] = second;
        ++codeSize[second];
        while (next[second] >= 0) {
            second = next[second];
            ++codeSize[second];
        }
    }

    // Codes longer than 16 bits are folded back into the tree (annex K.3).
    std::array<int, Symbols + 1> lengths{};
    int longest = 0;
    for (int i = 0; i < Symbols; ++i)
        if (codeSize[i]) {
            ++lengths[codeSize[i]];
            longest = std::max(longest, codeSize[i]);
        }
    for (int i = longest; i > 16; --i)
        while (lengths[i] > 0) {
            int j = i - 2;
            while (lengths[j] == 0)
                --j;
            lengths[i] -= 2;
            ++lengths[i - 1];
            lengths[j + 1] += 2;
            --lengths[j];
        }
    int last = 16;
    while (last > 0 && lengths[last] == 0)
        --last;
    if (last > 0)
        --lengths[last]; // the reserved symbol's code

    StoredHuffmanTable stored;
    for (int n = 1; n <= 16; ++n)
        stored.counts[n] = static_cast<std::uint8_t>(lengths[n]);
    for (int size = 1; size <= longest; ++size)
        for (int symbol = 0; symbol < 256; ++symbol)
            if (codeSize[symbol] == size)
                stored.symbols.push_back(static_cast<std::uint8_t>(symbol));
    return stored;
}

namespace {

/** A match as HuffmanCode::Match packs it. */
std::uint32_t packed(std::uint8_t symbol, int length)
{
    return static_cast<std::uint32_t>((length + (symbol & 15)) << 16 | length << 8 | symbol);
}

} // namespace

std::optional<HuffmanCode> HuffmanCode::from(const StoredHuffmanTable &stored)
{
    std::size_t total = 0;
    for (int n = 1; n <= 16; ++n)
        total += stored.counts[n];
    if (total > 256 || total != stored.symbols.size())
        return std::nullopt;

    HuffmanCode table;
    table.m_symbols = stored.symbols;
    std::uint32_t code = 0;
    std::size_t at = 0;
    for (int n = 1; n <= 16; ++n) {
        table.m_first[n] = static_cast<std::int32_t>(at);
        table.m_firstCode[n] = static_cast<std::int32_t>(code);
        for (int i = 0; i < stored.counts[n]; ++i, ++code, ++at) {
            if (code >= (1u << n))
                return std::nullopt;
            const std::uint8_t symbol = stored.symbols[at];
            // A symbol listed twice keeps its shorter code for writing; reading takes either.
            if (!table.m_length[symbol]) {
                table.m_code[symbol] = static_cast<std::uint16_t>(code);
                table.m_length[symbol] = static_cast<std::uint8_t>(n);
            }
            if (n <= LookupBits) {
                const int spare = LookupBits - n;
                for (std::uint32_t fill = 0; fill < (1u << spare); ++fill)
                    table.m_lookup[(code << spare) | fill] = packed(symbol, n);
            }
        }
        table.m_largest[n] = stored.counts[n] ? static_cast<std::int32_t>(code) - 1 : -1;
        code <<= 1;
    }
    return table;
}

HuffmanCode::Match HuffmanCode::longMatch(std::uint32_t next16) const
{
    for (int n = LookupBits + 1; n <= 16; ++n) {
        const auto code = static_cast<std::int32_t>(next16 >> (16 - n));
        if (code <= m_largest[n]) {
            const std::uint8_t symbol =
                m_symbols[static_cast<std::size_t>(m_first[n] + code - m_firstCode[n])];
            return {packed(symbol, n)};
        }
    }
    return {};
}

} // namespace iview
