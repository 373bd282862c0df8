/*
 * Parses through wholeNumber() with 100 as its limit, then turns away 0 separately.
 */
#include "request/settings.h"

#include "base/wholenumber.h"

namespace iview {

std::optional<int> qualityFrom(std::string_view digits)
{
    const auto quality = wholeNumber(digits, 100);
    if (!quality || *quality < 1)
        return std::nullopt;
    return static_cast<int>(*quality);
}

} // namespace iview
