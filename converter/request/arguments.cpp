#include "request/arguments.h"

#include "base/textmatch.h"
#include "formats.h"
#include "request/settings.h"

#include <string_view>

namespace iview {

namespace {

constexpr std::string_view QualityOption = "/jpgq=";
constexpr std::string_view ConvertOption = "/convert=";

bool isOption(std::string_view token)
{
    return startsWithNoCase(token, QualityOption) || startsWithNoCase(token, ConvertOption);
}

/**
 * The options of a tail that arrives as one argument after the source: "/convert=DEST" is DEST whole,
 * whatever it holds; "/jpgq=N /convert=DEST" is split at the first blank that starts /convert=, DEST again
 * whole.
 */
void splitTail(std::string_view tail, std::vector<std::string> &tokens)
{
    if (startsWithNoCase(tail, QualityOption)) {
        for (std::size_t i = 0; i < tail.size(); ++i) {
            if (tail[i] == ' ' && startsWithNoCase(tail.substr(i + 1), ConvertOption)) {
                tokens.emplace_back(tail.substr(0, i));
                tokens.emplace_back(tail.substr(i + 1));
                return;
            }
        }
    }
    tokens.emplace_back(tail);
}

/** Splits one argument at each blank that starts an option, for callers that pass the tail as one text. */
void splitAtOptions(std::string_view argument, std::vector<std::string> &tokens)
{
    // "my cat.bmp /jpgq=80 /convert=b.jpg" becomes three tokens, while the blank inside "my
    // cat.bmp" stays because no option follows it.
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != ' ' || !isOption(argument.substr(i + 1)))
            continue;
        // False only when the argument begins with a blank before an option; no empty token is
        // made for it.
        if (i > pieceStart)
            tokens.emplace_back(argument.substr(pieceStart, i - pieceStart));
        pieceStart = i + 1;
    }
    // Added even when empty, so an empty argument still yields a token and is reported as an empty
    // source.
    tokens.emplace_back(argument.substr(pieceStart));
}

} // namespace

ParsedArguments parseArguments(const std::vector<std::string> &arguments)
{
    ParsedArguments parsed;
    // Only alone: with two or three arguments the first is the source by its place, whatever its name.
    if (arguments.size() == 1 && arguments.front() == "--help") {
        parsed.help = true;
        return parsed;
    }

    // Only a command line that arrives as one piece is split at every option; separate arguments are taken by
    // their place, so a path may hold a blank followed by an option's name.
    std::vector<std::string> tokens;
    if (arguments.size() == 1) {
        splitAtOptions(arguments.front(), tokens);
    } else if (arguments.size() == 2) {
        tokens.push_back(arguments.front());
        splitTail(arguments.back(), tokens);
    } else {
        tokens = arguments;
    }
    if (tokens.empty()) {
        parsed.error = "no source given";
        return parsed;
    }
    if (arguments.size() == 1 && isOption(tokens.front())) {
        parsed.error = "the source must come first, before " + tokens.front();
        return parsed;
    }
    if (tokens.front().empty()) {
        parsed.error = "the source is empty";
        return parsed;
    }

    Request &request = parsed.request;
    request.source = tokens.front();
    bool haveDestination = false;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string_view token = tokens[i];
        if (startsWithNoCase(token, ConvertOption)) {
            if (haveDestination) {
                parsed.error = "/convert= given more than once";
                return parsed;
            }
            request.destination = token.substr(ConvertOption.size());
            haveDestination = true;
            if (request.destination.empty()) {
                parsed.error = "/convert= names no destination";
                return parsed;
            }
        } else if (startsWithNoCase(token, QualityOption)) {
            if (request.quality) {
                parsed.error = "/jpgq= given more than once";
                return parsed;
            }
            std::string_view value = token.substr(QualityOption.size());
            while (!value.empty() && value.back() == ' ')
                value.remove_suffix(1);
            request.quality = qualityFrom(value);
            if (!request.quality) {
                parsed.error = "/jpgq= needs a whole number from 1 to 100, not '" +
                               std::string(token.substr(QualityOption.size())) + "'";
                return parsed;
            }
        } else {
            parsed.error = "unexpected argument '" + std::string(token) + "'";
            return parsed;
        }
    }
    if (!haveDestination)
        parsed.error = "no /convert=DEST given";
    return parsed;
}

std::string usageText()
{
    return "Usage: i_view32.exe SOURCE [/jpgq=N] /convert=DEST\n"
           "\n"
           "Converts the picture SOURCE to DEST; DEST's extension names the format:\n"
           "  " +
           writtenExtensions() +
           "\n"
           "/jpgq=N sets the quality of jpg, webp, avif and jxl (1 to 100); without it the\n"
           "quality comes from the first 'Save Quality=' in I_view32.ini beside the\n"
           "program, else 85.\n"
           "\n"
           "SOURCE may be JPEG, PNG, GIF, TIFF, WebP, HEIF, JPEG 2000, PNM, BMP, ICO, PCX\n"
           "or TGA, recognised by content. Pictures over IVIEW_MAX_PIXELS pixels\n"
           "(default 268435456 = 16384x16384) are refused; webp, avif and jxl take an\n"
           "eighth, a tenth and a twentieth of that.\n"
           "\n"
           "Exit status: 0 converted, 2 bad command line, 3 unsupported DEST format,\n"
           "4 SOURCE missing, refused or corrupt, 5 DEST not written, 1 internal error,\n"
           "6 converted, but only the first of the source's frames (DEST holds one).\n";
}

} // namespace iview
