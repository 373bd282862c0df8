/*
 * Cuts a decoder's error into parts at each "; ", strips the wrapping from each and joins what
 * remains. A part that ends up empty is dropped, and a fixed sentence stands in when none is left.
 */
#include "checks/magickmessage.h"

#include <vector>

namespace iview {

namespace {

/** ImageMagick's reason without the path it names (a descriptor) and the place in its sources. */
std::string_view plainReason(std::string_view part)
{
    // The place must go first: "bad header `f' @ blob.c" ends with the quote only once " @ " and
    // the rest are cut, and the second step needs that closing quote.
    if (const std::size_t place = part.find(" @ "); place != std::string_view::npos)
        part = part.substr(0, place);
    if (const std::size_t quote = part.find(" `"); quote != std::string_view::npos && part.ends_with('\''))
        part = part.substr(0, quote);
    return part;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == ';'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == ';'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string magickReason(std::string_view message)
{
    std::vector<std::string_view> kept;
    while (!message.empty()) {
        const std::size_t end = message.find("; ");
        std::string_view part = trimmed(message.substr(0, end));
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 2);
        if (const std::size_t colon = part.find(": ");
            colon != std::string_view::npos && part.substr(0, colon).find(' ') == std::string_view::npos)
            part = part.substr(colon + 2); // the loader's name, "magick2vips: "
        // The loader's name is gone by now, so "magick2vips: libMagick error:" matches here; past
        // these 16 characters nothing is left and the part is dropped.
        if (part.starts_with("libMagick error:"))
            part = plainReason(trimmed(part.substr(16)));
        if (!part.empty() && !part.starts_with("unable to read file"))
            kept.push_back(part);
    }
    if (kept.empty())
        return "the decoder gives no reason";
    std::string reason(kept.front());
    for (std::size_t i = 1; i < kept.size(); ++i)
        reason.append("; ").append(kept[i]);
    return reason;
}

} // namespace iview
