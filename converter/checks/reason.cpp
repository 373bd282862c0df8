#include "checks/reason.h"

#include "base/textmatch.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace iview {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '.'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

/**
 * Drops a library's names for where the message comes from: one word of letters, digits and '_' before ": ",
 * with a lower-case letter in it ("tiff2vips", "TIFFReadDirectory"); an acronym such as a PNG chunk's name
 * stays.
 */
std::string_view withoutOrigin(std::string_view part)
{
    for (;;) {
        const std::size_t colon = part.find(": ");
        if (colon == std::string_view::npos || colon == 0)
            return part;
        const std::string_view word = part.substr(0, colon);
        const bool oneWord = std::all_of(word.begin(), word.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        const bool named = std::any_of(word.begin(), word.end(),
                                       [](char c) { return std::islower(static_cast<unsigned char>(c)); });
        if (!oneWord || !named)
            return part;
        part = trimmed(part.substr(colon + 2));
    }
}

/**
 * ImageMagick's wrapping of a library's message: "libMagick error: " in front, and the function and the place
 * in its sources behind (" `TIFFFillTile' @ error/tiff.c/TIFFErrors/603").
 */
std::string_view withoutMagickWrapping(std::string_view part)
{
    for (std::string_view front : {"libMagick error:", "libMagick warning:"})
        if (part.starts_with(front))
            part = trimmed(part.substr(front.size()));
    for (std::string_view place : {" @ error/", " @ warning/", " @ fatal/"})
        if (const std::size_t at = part.find(place); at != std::string_view::npos)
            part = trimmed(part.substr(0, at));
    if (const std::size_t quote = part.rfind(" `"); quote != std::string_view::npos && part.ends_with('\''))
        part = trimmed(part.substr(0, quote));
    return part;
}

/** A library's wording that needs other words: what it says, and what a user reads instead. */
struct Rewording
{
    std::string_view said;
    std::string_view meant;
};

/** libtiff names a tile or strip it read whole by the row and column -1. */
constexpr Rewording Rewordings[] = {
    {"at row 4294967295, col 4294967295, tile", "on tile"},
    {"at row 4294967295, col 4294967295, strip", "on strip"},
};

std::string reworded(std::string_view part)
{
    std::string text(part);
    for (const Rewording &rewording : Rewordings)
        if (const std::size_t at = text.find(rewording.said); at != std::string::npos)
            text.replace(at, rewording.said.size(), rewording.meant);
    return text;
}

/** Words that say that something failed without saying what. */
bool saysNothing(std::string_view part)
{
    static constexpr std::array<std::string_view, 9> Empty = {
        "unknown error", "libpng read error", "read error",
        "load error",    "unable to load",    "load failed",
        "error",         "warning",           "libMagick error",
    };
    if (part.empty())
        return true;
    for (std::string_view empty : Empty)
        if (equalNoCase(part, empty))
            return true;
    // libvips' count of the warnings that follow, and its words for a loader that gave up.
    // libtiff passing over a tag of a kind it has no reader for, in the words of its own code: a tag left
    // out, never why the picture could not be read.
    if (part.find("TIFF_SETGET_UNDEFINED") != std::string_view::npos)
        return true;
    return (part.starts_with("read gave ") && part.ends_with(" warnings")) ||
           part.starts_with("unable to read file") || part.starts_with("failed to read") ||
           part.starts_with("not a known file format");
}

std::string shortened(std::string text)
{
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    if (text.size() <= ReasonLimit)
        return text;
    std::size_t cut = ReasonLimit - 3;
    // Never inside a UTF-8 sequence, and at a blank where one is near.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    if (const std::size_t blank = text.rfind(' ', cut); blank != std::string::npos && blank > ReasonLimit / 2)
        cut = blank;
    text.resize(cut);
    return std::string(trimmed(text)) + "...";
}

} // namespace

std::string cappedReason(std::string reason)
{
    return shortened(std::move(reason));
}

std::string readableReason(std::string_view message, std::string_view fallback)
{
    std::vector<std::string_view> parts;
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        parts.push_back(message.substr(0, end));
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
    }
    for (std::string_view part : parts) {
        const std::string_view cause = withoutOrigin(withoutMagickWrapping(withoutOrigin(trimmed(part))));
        if (!saysNothing(cause))
            return shortened(reworded(cause));
    }
    return shortened(std::string(fallback));
}

} // namespace iview
