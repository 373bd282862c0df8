// The fast build's handover to its companion, IVIEW_COMPANION beside the program.
#include "builds/handover.h"

#include "base/descriptor.h"
#include "builds/builds.h"
#include "builds/programfolder.h"
#include "checks/sniff.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
    if (!fastBuildServes(head, length > 0 ? static_cast<std::size_t>(length) : 0, format.target))
        return false;
    if (length <= 0 || info.st_size <= 0)
        return true;
    // Only the kinds that hold inks are read further, in place.
    const SourceKind kind = sniffSource(head, static_cast<std::size_t>(length));
    if (kind != SourceKind::Tiff && kind != SourceKind::Jpeg)
        return true;
    const auto size = static_cast<std::size_t>(info.st_size);
    void *file = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor.get(), 0);
    if (file == MAP_FAILED)
        return true;
    const bool inks = holdsInks(static_cast<const unsigned char *>(file), size);
    munmap(file, size);
    return !inks;
}

namespace {

/** The companion's path, or nothing when the program's own folder is unknown. */
std::string companionPath()
{
    // Without the program's own folder the companion would be looked for in the working folder, which may be
    // the picture's.
    const std::string folder = programFolder();
    return folder.empty() ? std::string() : folder + IVIEW_COMPANION;
}

const Failure NoProgramFolder{
    InternalError, {}, "cannot find the companion converter: the program's own folder is unknown"};

Failure notStarted(const std::string &companion, int error)
{
    return Failure{InternalError, companion,
                   std::string("cannot start the companion converter: ") + std::strerror(error)};
}

} // namespace

int runCompanion(const std::vector<std::string> &arguments)
{
    const std::string companion = companionPath();
    if (companion.empty())
        throw NoProgramFolder;
    std::vector<char *> argv{const_cast<char *>(companion.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    // exec's failure comes back through a pipe that a successful exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        throw notStarted(companion, errno);
    const pid_t server = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here: the server has threads.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != server)
            _exit(127);
        signal(SIGPIPE, SIG_DFL);
        execv(companion.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
        _exit(127);
    }
    const int forkError = errno;
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        throw notStarted(companion, forkError);
    }
    int execError = 0;
    ssize_t got = 0;
    do
        got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof execError)
        throw notStarted(companion, execError);
    return WIFSIGNALED(status) ? 256 + WTERMSIG(status) : WEXITSTATUS(status);
}

void handOver(char **argv)
{
    const std::string companion = companionPath();
    if (companion.empty())
        throw NoProgramFolder;
    execv(companion.c_str(), argv);
    throw notStarted(companion, errno);
}

} // namespace iview
