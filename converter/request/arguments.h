#pragma once

#include <optional>
#include <string>
#include <vector>

namespace iview {

struct Request
{
    std::string source;
    std::string destination;
    std::optional<int> quality;
};

struct ParsedArguments
{
    bool help = false;
    Request request;
    std::string error; // empty when the command line is usable
};

/** Reads `SOURCE [/jpgq=N] /convert=DEST` from the arguments after the program name. */
ParsedArguments parseArguments(const std::vector<std::string> &arguments);

/** The text --help prints. */
std::string usageText();

} // namespace iview
