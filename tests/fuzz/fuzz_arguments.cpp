// The converter's argument parser: any argument vector gives a request or a reason, never both.
#include "request/arguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Arguments are separated by zero bytes, as in a real argument vector.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    const iview::ParsedArguments parsed = iview::parseArguments(arguments);
    if (parsed.help)
        return 0;
    const bool usable = parsed.error.empty();
    if (usable && (parsed.request.source.empty() || parsed.request.destination.empty()))
        std::abort();
    if (usable && parsed.request.quality && (*parsed.request.quality < 1 || *parsed.request.quality > 100))
        std::abort();
    return 0;
}
