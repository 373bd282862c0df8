#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace iview {

/** How many leading bytes of a PNM file readPnmHeader() looks at; a longer header is refused. */
constexpr std::size_t PnmHeaderLength = 4096;

/** What a PNM header declares. */
struct PnmHeader
{
    char type = 0; // the letter after 'P': '1' to '6', 'F' or 'f'
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t maxValue = 1;    // 1 for P1 and P4; unused for the float kinds
    std::uint64_t sampleStart = 0; // where the samples start
};

struct PnmHeaderRead
{
    std::optional<PnmHeader> header;
    std::string error;       // why there is no header
    bool incomplete = false; // the bytes end inside the header
};

/** Reads the header of a PNM file from its first bytes; refuses dimensions that are not positive whole
 * numbers. */
PnmHeaderRead readPnmHeader(const unsigned char *data, std::size_t length);

/** The fewest bytes the samples a header declares can take: one character per ASCII sample plus separators.
 */
std::uint64_t leastSampleBytes(const PnmHeader &header);

} // namespace iview
