#include "pipeline/vipsruntime.h"

#include "pipeline/decoderwarnings.h"

#include <vips/vips8>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

namespace iview {

namespace {

/** A server starts libvips for its first job that needs it and keeps it: the log writer may be set only once.
 */
bool started = false;

/** Where the plugin modules of the libvips we run with live: beside the library itself. */
std::string moduleFolder()
{
    Dl_info info{};
    std::string library = dladdr(reinterpret_cast<void *>(&vips_version), &info) && info.dli_fname
                              ? info.dli_fname
                              : IVIEW_VIPS_LIBDIR "/libvips.so";
    library.erase(library.rfind('/') == std::string::npos ? 0 : library.rfind('/'));
    return library + "/vips-modules-" + std::to_string(VIPS_MAJOR_VERSION) + "." +
           std::to_string(VIPS_MINOR_VERSION);
}

/** The most worker threads libvips gets for one picture. */
constexpr int MostWorkers = 4;

} // namespace

bool startVips(const char *argv0)
{
    if (started)
        return true;
    // libvips looks for its modules under $VIPSHOME/lib; pointing it at a folder that does not exist keeps
    // VIPS_INIT from loading every module, and requireModule() loads the one a format needs.
    const char *userHome = std::getenv("VIPSHOME");
    const std::optional<std::string> savedHome =
        userHome ? std::optional<std::string>(userHome) : std::nullopt;
    setenv("VIPSHOME", "/nonexistent/i_view32-loads-modules-on-demand", 1);
    collectDecoderWarnings();
    const bool initialised = VIPS_INIT(argv0) == 0;
    if (savedHome)
        setenv("VIPSHOME", savedHome->c_str(), 1);
    else
        unsetenv("VIPSHOME");
    if (!initialised)
        return false;

    vips_cache_set_max(0);
    // libvips starts a worker per core. Past a few, a picture that fails mid-decode races its workers
    // against the pool's stop: on 15 cores one truncated PNG in a few hundred aborted the converter on
    // libvips' own assertion, and the error turned up as a mere warning in one in a hundred. Decoding
    // and encoding are sequential anyway, and the window runs a converter per core besides. A
    // VIPS_CONCURRENCY of the caller's stands.
    if (!std::getenv("VIPS_CONCURRENCY"))
        vips_concurrency_set(std::min(vips_concurrency_get(), MostWorkers));
    started = true;
    return true;
}

bool vipsStarted()
{
    return started;
}

void requireModule(std::string_view name)
{
    static std::set<std::string, std::less<>> loaded;
    // A libvips that has the format linked in registered its loader at start-up.
    if (loaded.contains(name) || vips_type_find("VipsOperation", (std::string(name) + "load").c_str()))
        return;
    const std::string path = moduleFolder() + "/vips-" + std::string(name) + ".so";
    if (!loadPluginModule(path))
        throw vips::VError();
    loaded.emplace(name);
}

bool reportsOutOfMemory(std::string_view message)
{
    return message.find("out of memory") != std::string_view::npos ||
           message.find("MemoryAllocationFailed") != std::string_view::npos ||
           message.find("memory allocation failed") != std::string_view::npos;
}

} // namespace iview
