/*
 * Walks ini text line by line, remembering whether the last section header was [JPEG], and hands
 * the first matching value to qualityFrom(), which turns the digits into a number and applies the
 * range. Views into the caller's text are used throughout.
 */
#include "request/settings.h"

#include "base/textmatch.h"
#include "base/wholenumber.h"

#include <algorithm>

namespace iview {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<int> qualityFrom(std::string_view digits)
{
    const auto quality = wholeNumber(digits, 100);
    if (!quality || *quality < 1)
        return std::nullopt;
    return static_cast<int>(*quality);
}

std::optional<int> iniSaveQuality(std::string_view iniText)
{
    bool inJpegSection = false;
    while (!iniText.empty()) {
        const std::size_t end = iniText.find('\n');
        const std::string_view line = trimmed(iniText.substr(0, end));
        iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);

        if (line.starts_with('[')) {
            // Testing ends_with() first keeps a lone "[" away from size() - 2, which would wrap
            // around.
            inJpegSection =
                line.ends_with(']') && equalNoCase(trimmed(line.substr(1, line.size() - 2)), "JPEG");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inJpegSection || equals == std::string_view::npos ||
            !equalNoCase(trimmed(line.substr(0, equals)), "Save Quality"))
            continue;
        // The first matching key decides: with "Save Quality=0" the result is nothing, even if a
        // usable line follows.
        return qualityFrom(trimmed(line.substr(equals + 1)));
    }
    return std::nullopt;
}

} // namespace iview
