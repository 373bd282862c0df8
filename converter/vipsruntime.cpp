#include "vipsruntime.h"

#include <vips/vips8>

#include <cstdlib>
#include <optional>

namespace iview {

namespace {

void dropWarning(const char *, GLogLevelFlags, const char *, gpointer)
{
}

} // namespace

bool startVips(const char *argv0)
{
    // libvips looks for its modules under $VIPSHOME/lib; pointing it at a folder that does not exist keeps
    // VIPS_INIT from loading every module, and requireModule() loads the one a format needs.
    const char *userHome = std::getenv("VIPSHOME");
    const std::optional<std::string> savedHome =
        userHome ? std::optional<std::string>(userHome) : std::nullopt;
    setenv("VIPSHOME", "/nonexistent/i_view32-loads-modules-on-demand", 1);
    const bool started = VIPS_INIT(argv0) == 0;
    if (savedHome)
        setenv("VIPSHOME", savedHome->c_str(), 1);
    else
        unsetenv("VIPSHOME");
    if (!started)
        return false;

    // One stderr line per failure: decoder warnings would only add noise, fail_on decides what is an error.
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, dropWarning, nullptr);
    vips_cache_set_max(0);
    return true;
}

std::string oneLine(std::string_view message, std::string_view fallback)
{
    std::string text(message);
    vips_error_clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (std::size_t newline = text.find('\n'); newline != std::string::npos;
         newline = text.find('\n', newline))
        text.replace(newline, 1, "; ");
    return text.empty() ? std::string(fallback) : text;
}

} // namespace iview
