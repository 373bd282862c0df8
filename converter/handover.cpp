// The fast build's handover to its companion, IVIEW_COMPANION beside the program.
#include "handover.h"

#include "builds.h"
#include "programfolder.h"
#include "sniff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iview {

namespace {

char **takenArguments = nullptr; // the arguments of a conversion this build took on

/** Whether the companion serves it. A source that cannot be read stays here, to be refused the same way. */
bool companionServes(const std::string &source, Target target)
{
    const int descriptor = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return !fastBuildServes(nullptr, 0, target);
    struct stat info = {};
    unsigned char head[SniffLength];
    ssize_t length = 0;
    if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
        do
            length = pread(descriptor, head, sizeof head, 0);
        while (length < 0 && errno == EINTR);
    }
    close(descriptor);
    return !fastBuildServes(head, length > 0 ? static_cast<std::size_t>(length) : 0, target);
}

} // namespace

std::optional<Failure> handOverWhenNeeded(char **argv, const Request &request, const TargetFormat &format)
{
    if (!companionServes(request.source, format.target)) {
        takenArguments = argv;
        return std::nullopt;
    }
    const std::string companion = programFolder() + IVIEW_COMPANION;
    execv(companion.c_str(), argv);
    return Failure{InternalError, companion,
                   std::string("cannot start the companion converter: ") + std::strerror(errno)};
}

void handOverFailure()
{
    if (!takenArguments)
        return;
    const std::string companion = programFolder() + IVIEW_COMPANION;
    execv(companion.c_str(), takenArguments);
}

} // namespace iview
