// Plugin modules for a libvips that keeps some formats in them (Debian's).
#include "pipeline/vipsruntime.h"

#include <vips/vips8>

#include <gmodule.h>

namespace iview {

bool loadPluginModule(const std::string &path)
{
    if (g_module_open(path.c_str(), G_MODULE_BIND_LAZY))
        return true;
    vips_error("i_view32", "cannot load %s: %s", path.c_str(), g_module_error());
    return false;
}

} // namespace iview
