// Plugin modules for the single-library libvips, which links in every format it has and takes no modules.
#include "pipeline/vipsruntime.h"

#include <vips/vips8>

namespace iview {

bool loadPluginModule(const std::string &path)
{
    vips_error("i_view32", "cannot load %s: this libvips takes no plugin modules", path.c_str());
    return false;
}

} // namespace iview
