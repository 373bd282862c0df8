// Module loading for a libvips with every format it has linked in: there is nothing to load.
#include "vipsruntime.h"

#include <vips/vips8>

namespace iview {

void requireModule(std::string_view name)
{
    const std::string loader = std::string(name) + "load";
    if (vips_type_find("VipsOperation", loader.c_str()) != 0)
        return;
    vips_error("i_view32", "this libvips has no %s support", loader.c_str());
    throw vips::VError();
}

} // namespace iview
