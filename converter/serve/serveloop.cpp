#include "serveloop.h"

#include "common/servingprotocol.h"

#include "request/outputsafety.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace iview::serving {

namespace {

/** The most of a job's standard error that a reply carries: what the front end keeps of a run of its own. */
constexpr std::size_t ErrorOutputLimit = 64 * 1024;

void complain(const std::string &reason)
{
    std::fprintf(stderr, "i_view32.exe: serving: %s\n", reason.c_str());
}

/** A descriptor of our own, above the standard three, for the stream the standard one carried. */
int takeOver(int standard)
{
    const int own = fcntl(standard, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (own < 0 || null < 0 || dup2(null, standard) < 0) {
        complain(std::string("cannot set up the streams: ") + std::strerror(errno));
        std::exit(1);
    }
    close(null);
    return own;
}

bool writeAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/** Runs job with its standard error caught in an unnamed file; the start of what it wrote. */
int runCaught(const Job &job, const std::vector<std::string> &arguments, std::string &errorOutput)
{
    const int caught = memfd_create("i_view32-stderr", MFD_CLOEXEC);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (caught < 0 || saved < 0 || dup2(caught, STDERR_FILENO) < 0) {
        complain(std::string("cannot catch a job's messages: ") + std::strerror(errno));
        std::exit(1);
    }
    const int status = job(arguments);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    errorOutput.resize(ErrorOutputLimit);
    std::size_t filled = 0;
    while (filled < ErrorOutputLimit) {
        const ssize_t got =
            pread(caught, errorOutput.data() + filled, ErrorOutputLimit - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    errorOutput.resize(filled);
    close(caught);
    return status;
}

/** The job's reply: its status and messages, as a run of its own in its working folder would end. */
Reply answer(const Job &job, const Request &request, int home)
{
    Reply reply;
    if (!request.workingFolder.empty() && chdir(request.workingFolder.c_str()) != 0) {
        reply.status = 1;
        reply.errorOutput =
            "i_view32.exe: cannot start in " + request.workingFolder + ": " + std::strerror(errno) + "\n";
        return reply;
    }
    // Read by the job as a run of its own reads it, and by a companion the job hands over to. Set while no
    // job runs, so no other thread of ours reads the environment.
    setenv(SafeOutputVariable, safeOutputValue(request.care), 1);
    setenv(CallerSyncsVariable, callerSyncsValue(request.care), 1);
    reply.status = runCaught(job, request.arguments, reply.errorOutput);
    if (!request.workingFolder.empty() && (home < 0 || fchdir(home) != 0)) {
        complain("cannot return to the folder it started in");
        std::exit(1);
    }
    return reply;
}

} // namespace

int serve(const Job &job)
{
    // A front end that is gone makes the reply's write fail; the server then ends instead of dying of it.
    std::signal(SIGPIPE, SIG_IGN);
    // Requests and replies get descriptors of their own; the standard ones lead nowhere, so that no library
    // and no companion can read a request or write into a reply.
    const int requests = takeOver(STDIN_FILENO);
    const int replies = takeOver(STDOUT_FILENO);
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    std::string buffer;
    char chunk[65536];
    bool ended = false;
    for (;;) {
        Request request;
        std::size_t used = 0;
        const Decoded decoded = decodeRequest(buffer, request, used);
        if (decoded == Decoded::Broken) {
            complain("a request that does not follow the protocol");
            return 1;
        }
        if (decoded == Decoded::Incomplete) {
            if (ended) {
                if (buffer.empty())
                    return 0;
                complain("the requests ended inside a request");
                return 1;
            }
            const ssize_t got = read(requests, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                complain(std::string("cannot read the requests: ") + std::strerror(errno));
                return 1;
            }
            if (got == 0)
                ended = true;
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        buffer.erase(0, used);
        if (!writeAll(replies, encodeReply(answer(job, request, home))))
            return 1; // nobody reads the replies any more
    }
}

} // namespace iview::serving
