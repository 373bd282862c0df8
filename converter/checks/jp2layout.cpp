#include "checks/jp2layout.h"

#include <cstdint>
#include <cstring>

namespace iview {

namespace {

std::uint64_t bigEndian(const unsigned char *bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

/** Where the codestream starts: at 0 for a bare one, else the data of the JP2 container's `jp2c` box. */
std::optional<std::size_t> codestreamStart(const unsigned char *file, std::size_t size)
{
    if (size >= 2 && file[0] == 0xFF && file[1] == 0x4F)
        return 0;
    std::size_t at = 0;
    while (size - at >= 8) {
        std::uint64_t length = bigEndian(file + at, 4);
        std::size_t header = 8;
        if (length == 1) {
            if (size - at < 16)
                return std::nullopt;
            length = bigEndian(file + at + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = size - at; // the last box runs to the end of the file
        }
        if (std::memcmp(file + at + 4, "jp2c", 4) == 0)
            return at + header;
        if (length < header || length > size - at)
            return std::nullopt;
        at += static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> jpeg2000Refusal(const unsigned char *file, std::size_t size)
{
    const auto start = codestreamStart(file, size);
    // SOC, then SIZ: its length, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz.
    if (!start || size - *start < 4 + 2 + 2 + 16)
        return std::nullopt;
    const unsigned char *siz = file + *start + 2;
    if (file[*start] != 0xFF || file[*start + 1] != 0x4F || siz[0] != 0xFF || siz[1] != 0x51)
        return std::nullopt;
    if (bigEndian(siz + 14, 4) != 0 || bigEndian(siz + 18, 4) != 0)
        return "JPEG 2000 whose picture lies at an offset in its grid is not supported";
    return std::nullopt;
}

} // namespace iview
