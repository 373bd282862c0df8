// Module loading for a libvips that keeps some formats in plugin modules (Debian's).
#include "vipsruntime.h"

#include <vips/vips8>

#include <dlfcn.h>
#include <gmodule.h>

#include <set>

namespace iview {

namespace {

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

} // namespace

void requireModule(std::string_view name)
{
    static std::set<std::string, std::less<>> loaded;
    if (loaded.contains(name))
        return;
    const std::string path = moduleFolder() + "/vips-" + std::string(name) + ".so";
    if (!g_module_open(path.c_str(), G_MODULE_BIND_LAZY)) {
        vips_error("i_view32", "cannot load %s: %s", path.c_str(), g_module_error());
        throw vips::VError();
    }
    loaded.emplace(name);
}

} // namespace iview
