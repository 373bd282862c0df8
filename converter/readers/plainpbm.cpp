#include "readers/plainpbm.h"

namespace iview {

RasterRead decodePlainPbm(const unsigned char *file, std::size_t size, const PnmHeader &header)
{
    Raster raster;
    raster.width = static_cast<std::uint32_t>(header.width);
    raster.height = static_cast<std::uint32_t>(header.height);
    raster.bands = 1;
    const std::uint64_t count = header.width * header.height;
    raster.samples.resize(count);
    std::uint64_t next = 0;
    // The header ends at the blank or the comment sign after its last number.
    std::size_t start = header.sampleStart;
    if (start > 0 && start <= size && file[start - 1] == '#')
        --start;
    for (std::size_t at = start; at < size && next < count; ++at) {
        const unsigned char c = file[at];
        if (c == '0' || c == '1') {
            raster.samples[next++] = c == '1' ? 0 : 255;
        } else if (c == '#') {
            // A comment may follow the header's last number before the first digit.
            while (at + 1 < size && file[at + 1] != '\n' && file[at + 1] != '\r')
                ++at;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            return "the plain PBM holds '" + std::string(1, static_cast<char>(c)) + "' among its pixels";
        }
    }
    if (next < count)
        return "the file is truncated: " + std::to_string(next) + " of " + std::to_string(count) +
               " pixels are present";
    return raster;
}

} // namespace iview
