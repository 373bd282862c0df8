/*
 * Looks up the JPEG save quality in ini text. iniSaveQuality() takes one trimmed line at a time,
 * lets section headers switch a flag on or off, and parses the first matching value itself;
 * section and key names are compared without regard to case.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>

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

bool equalNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal() reads as many characters of b as a has. The
    // casts matter because std::tolower() is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<int> iniSaveQuality(std::string_view iniText)
{
    bool inJpegSection = false;
    while (!iniText.empty()) {
        const std::size_t end = iniText.find('\n');
        const std::string_view line = trimmed(iniText.substr(0, end));
        // A last line without a newline empties the view, which ends the loop.
        iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);

        if (line.starts_with('[')) {
            inJpegSection =
                line.ends_with(']') && equalNoCase(trimmed(line.substr(1, line.size() - 2)), "JPEG");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inJpegSection || equals == std::string_view::npos ||
            !equalNoCase(trimmed(line.substr(0, equals)), "Save Quality"))
            continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        // At most three digits pass, so the sum below stays within 999: "085" gives 85, while
        // "1000" and "+90" give nothing.
        if (value.empty() || value.size() > 3 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int quality = 0;
        for (char c : value)
            quality = quality * 10 + (c - '0');
        if (quality < 1 || quality > 100)
            return std::nullopt;
        return quality;
    }
    return std::nullopt;
}

} // namespace iview
