#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace iview {

/**
 * The whole number that text writes in ASCII digits alone, when it is at most largest; nothing for an empty
 * text, a sign, a blank or any other character, or a number past largest (however many digits, leading zeros
 * allowed).
 */
inline std::optional<std::uint64_t>
wholeNumber(std::string_view text, std::uint64_t largest = std::numeric_limits<std::uint64_t>::max())
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > largest)
        return std::nullopt;
    return value;
}

} // namespace iview
