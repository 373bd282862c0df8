#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace iview {

/** Whether text starts with prefix, ignoring the case of ASCII letters. */
inline bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

/** Whether a and b are the same text, ignoring the case of ASCII letters. */
inline bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && startsWithNoCase(a, b);
}

} // namespace iview
