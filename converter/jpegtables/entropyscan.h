#pragma once

// The entropy-coded data of one sequential Huffman scan, read symbol by symbol: its symbols tallied, or the
// same symbols written again with other tables.

#include "jpegtables/huffmancode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace iview {

inline constexpr int HuffmanTableSlots = 4;
/** The byte that starts every JPEG marker; in coded data it is followed by a stuffed zero. */
inline constexpr std::uint8_t JpegMarker = 0xff;

struct ScanComponent
{
    int id = 0;
    int horizontal = 1; // sampling factors
    int vertical = 1;
    int dcSlot = 0; // the tables the scan codes it with
    int acSlot = 0;
};

/** The frame as its one scan codes it: every component, in order. */
struct ScanFrame
{
    int width = 0;
    int height = 0;
    std::vector<ScanComponent> components;
};

struct ScanTables
{
    std::array<std::optional<HuffmanCode>, HuffmanTableSlots> dc;
    std::array<std::optional<HuffmanCode>, HuffmanTableSlots> ac;
};

struct ScanCounts
{
    std::array<SymbolCounts, HuffmanTableSlots> dc{};
    std::array<SymbolCounts, HuffmanTableSlots> ac{};
};

/** Tallies the symbols of every block; false unless the data decodes to exactly the frame's blocks. The
 * tables the components name must be there. */
bool countScanSymbols(const ScanFrame &frame, const ScanTables &tables, std::span<const std::uint8_t> data,
                      ScanCounts &counts);

/** Appends the data with each symbol coded by `to` instead, the extra bits as they were, the last byte
 * padded with ones; false as countScanSymbols. `to` must code every symbol the data holds. */
bool recodeScan(const ScanFrame &frame, const ScanTables &from, const ScanTables &to,
                std::span<const std::uint8_t> data, std::vector<std::uint8_t> &out);

} // namespace iview
