#include "pipeline/output.h"

#include "base/descriptor.h"

#include "common/temporaryname.h"
#include "failure.h"
#include "formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace iview {

namespace {

// The temporary file's path for the signal handlers, which may only call async-signal-safe functions.
char pendingPath[4096];
constexpr int CleanedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
// What ends the process from inside a library: an encoder's assertion compiled as a trap (SIGILL), abort(),
// a stray pointer. The temporary file goes, then the signal takes its course as it would have.
constexpr int FatalSignals[] = {SIGILL, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
struct sigaction previousFatal[std::size(FatalSignals)];
// The line a fatal signal leaves on stderr, and where stderr went while a library's chatter was silenced.
char fatalLine[4096 + 128];
std::size_t fatalLineLength = 0;
int quietedStderr = -1;

extern "C" void removePendingAndDie(int signalNumber)
{
    if (pendingPath[0])
        unlink(pendingPath);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

extern "C" void removePendingAndFail(int signalNumber)
{
    if (pendingPath[0])
        unlink(pendingPath);
    pendingPath[0] = '\0';
    if (quietedStderr >= 0)
        dup2(quietedStderr, STDERR_FILENO);
    if (fatalLineLength > 0 && write(STDERR_FILENO, fatalLine, fatalLineLength) < 0)
        fatalLineLength = 0;
    // The handler before ours (the default, or a sanitizer's report) gets the signal: a fault raised by an
    // instruction comes again from the same instruction once this returns, and a signal sent is sent again.
    for (std::size_t i = 0; i < std::size(FatalSignals); ++i) {
        if (FatalSignals[i] != signalNumber)
            continue;
        sigaction(signalNumber, &previousFatal[i], nullptr);
        if (previousFatal[i].sa_handler == SIG_DFL || previousFatal[i].sa_handler == SIG_IGN) {
            signal(signalNumber, SIG_DFL);
            raise(signalNumber);
        }
    }
}

void watchSignals(const std::string &path, const std::string &destination)
{
    if (path.size() >= sizeof pendingPath)
        return;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    const std::string line = "i_view32.exe: " + destination +
                             ": the conversion ended in a fault of a library; nothing was written\n";
    fatalLineLength = std::min(line.size(), sizeof fatalLine);
    std::memcpy(fatalLine, line.data(), fatalLineLength);
    for (int signalNumber : CleanedSignals)
        signal(signalNumber, removePendingAndDie);
    struct sigaction removing = {};
    removing.sa_handler = removePendingAndFail;
    sigemptyset(&removing.sa_mask);
    for (std::size_t i = 0; i < std::size(FatalSignals); ++i)
        sigaction(FatalSignals[i], &removing, &previousFatal[i]);
}

void unwatchSignals()
{
    for (int signalNumber : CleanedSignals)
        signal(signalNumber, SIG_DFL);
    struct sigaction current = {};
    for (std::size_t i = 0; i < std::size(FatalSignals); ++i)
        if (sigaction(FatalSignals[i], nullptr, &current) == 0 && current.sa_handler == removePendingAndFail)
            sigaction(FatalSignals[i], &previousFatal[i], nullptr);
    pendingPath[0] = '\0';
    fatalLineLength = 0;
}

/** Makes a rename in the folder durable; best effort, since some file systems refuse to sync a folder. */
void syncFolder(const std::string &folder)
{
    const Descriptor descriptor(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() >= 0)
        fsync(descriptor.get());
}

mode_t newFileMode(const std::string &destination)
{
    struct stat existing = {};
    if (stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

/** The folder that holds path: "." for a bare name. */
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

TemporaryOutput::TemporaryOutput(std::string destination)
    : m_destination(std::move(destination)), m_folder(folderOf(m_destination))
{
    // Otherwise the rename at the end fails with the system's "Is a directory", said of nothing in
    // particular.
    struct stat existing = {};
    if (stat(m_destination.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        throw Failure{WriteFailed, m_destination, "is a folder, not a picture"};
    // Long names are cut so that the hidden name still fits the file system's limit.
    const std::string name(fileNameOf(m_destination).substr(0, serving::TemporaryStemLength));
    const std::string patternText = (m_folder == "/" ? "" : m_folder) + "/." + name + "." +
                                    std::string(serving::TemporaryUniqueLength, 'X');
    std::vector<char> pattern(patternText.begin(), patternText.end());
    pattern.push_back('\0');
    m_descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_descriptor < 0)
        fail("cannot create a file in " + m_folder + ": " + std::strerror(errno));
    m_path = pattern.data();
    watchSignals(m_path, m_destination);
}

TemporaryOutput::~TemporaryOutput()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
    if (!m_committed && !m_path.empty())
        unlink(m_path.c_str());
    unwatchSignals();
}

void TemporaryOutput::commit(const struct stat &source, bool sync)
{
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    // When the caller deletes the source once we succeed, the picture must reach the disk before its name
    // does: otherwise a crash of the system could leave a name with no picture and no source.
    if (fchmod(m_descriptor, newFileMode(m_destination)) != 0 || futimens(m_descriptor, times) != 0 ||
        (sync && fdatasync(m_descriptor) != 0))
        fail(std::strerror(errno));
    // Closed by hand, not by a Descriptor: a failed close can be the first word of a full disk.
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    if (close(descriptor) != 0)
        fail(std::strerror(errno));
    if (rename(m_path.c_str(), m_destination.c_str()) != 0)
        fail(std::strerror(errno));
    m_committed = true;
    if (sync)
        syncFolder(m_folder);
}

LibraryChatterSilenced::LibraryChatterSilenced()
{
#if !defined(__SANITIZE_ADDRESS__) // whose reports go to stderr
    std::fflush(stderr);
    const Descriptor nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    m_saved = nowhere.get() < 0 ? -1 : fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_saved >= 0 && dup2(nowhere.get(), STDERR_FILENO) >= 0)
        quietedStderr = m_saved;
#endif
}

LibraryChatterSilenced::~LibraryChatterSilenced()
{
    if (m_saved < 0)
        return;
    std::fflush(stderr);
    quietedStderr = -1;
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
}

void TemporaryOutput::fail(const std::string &reason)
{
    throw Failure{WriteFailed, m_destination, reason};
}

} // namespace iview
