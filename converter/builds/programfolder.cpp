/*
 * Resolves the link /proc/self/exe and cuts the path after its last slash: /opt/a/tool gives
 * /opt/a/.
 */
#include "builds/programfolder.h"

#include <unistd.h>

namespace iview {

std::string programFolder()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return {};
    std::string folder(self, static_cast<std::size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    return folder;
}

} // namespace iview
