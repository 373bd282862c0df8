// The fast build's handover to its companion, IVIEW_COMPANION beside the program.
#include "builds/handover.h"

#include "base/descriptor.h"
#include "builds/builds.h"
#include "builds/programfolder.h"
#include "checks/sniff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iview {

bool hasCompanion()
{
    return true;
}

bool servesHere(const Request &request, const TargetFormat &format)
{
    const Descriptor descriptor(open(request.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    unsigned char head[SniffLength];
    ssize_t length = 0;
    struct stat info = {};
    if (descriptor.get() >= 0 && fstat(descriptor.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        do
            length = pread(descriptor.get(), head, sizeof head, 0);
        while (length < 0 && errno == EINTR);
    }
    return fastBuildServes(head, length > 0 ? static_cast<std::size_t>(length) : 0, format.target);
}

Failure handOver(char **argv)
{
    // Without the program's own folder the companion would be looked for in the working folder, which may be
    // the picture's.
    const std::string folder = programFolder();
    if (folder.empty())
        return Failure{
            InternalError, {}, "cannot find the companion converter: the program's own folder is unknown"};
    const std::string companion = folder + IVIEW_COMPANION;
    execv(companion.c_str(), argv);
    return Failure{InternalError, companion,
                   std::string("cannot start the companion converter: ") + std::strerror(errno)};
}

} // namespace iview
