// Preloaded into a converter by the tests (LD_PRELOAD, see test::ConverterFaults), never shipped: puts faults
// and measurements in the middle of its work. Opening a file whose name starts with
//
//   crash-here   makes the converter abort           hang-here   makes it never end
//   grow-here    makes it take 1 GiB and wait         heap-here   makes it write its heap in use to stderr
//   leak         leaks BATCHCONV_TEST_LEAK_BYTES bytes, so that a test can show its measure of a leak finds
//   one
//
// and writes to a hidden file (where the converter writes DEST until it is complete) past the byte
// BATCHCONV_TEST_FAIL_WRITES_AT fail as on a full disk (ENOSPC); the one write that reaches the byte
// BATCHCONV_TEST_FAIL_ONE_WRITE_AT fails so and the later ones succeed, as when space was freed meanwhile;
// past BATCHCONV_TEST_LOSE_WRITES_AT, writes are lost while the converter is told they were made, as by a
// disk that drops data. BATCHCONV_TEST_FAULT_ON_WRITE (trap, abort or segv) ends the converter so at its
// first write to a hidden file, as an encoder's failed assertion or stray pointer would, after a line on
// stderr. With BATCHCONV_TEST_SYNCS_TO=PATH, each fsync and fdatasync adds a line to the file at PATH.
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
// AddressSanitizer's own count, when the converter was built with it: its allocator is not malloc's.
[[gnu::weak]] std::size_t __sanitizer_get_current_allocated_bytes();
}

namespace {

/** The bytes allocated and not freed: AddressSanitizer's count, heapcounter.cpp's, or else malloc's. */
std::size_t heapInUse()
{
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    if (const auto counter =
            reinterpret_cast<long long (*)()>(dlsym(RTLD_DEFAULT, "batchconv_live_heap_bytes")))
        return static_cast<std::size_t>(counter());
    return mallinfo2().uordblks;
}

/** The whole number a variable holds, or fallback when it is unset. */
long long numberFrom(const char *variable, long long fallback)
{
    const char *value = std::getenv(variable);
    return value ? std::strtoll(value, nullptr, 10) : fallback;
}

std::size_t leakBytes()
{
    static const auto bytes = static_cast<std::size_t>(numberFrom("BATCHCONV_TEST_LEAK_BYTES", 0));
    return bytes;
}

void actOn(const char *path)
{
    if (!path)
        return;
    const char *slash = std::strrchr(path, '/');
    const std::string_view name = slash ? slash + 1 : path;
    if (name.starts_with("crash-here"))
        std::abort();
    if (name.starts_with("hang-here"))
        for (;;)
            pause();
    if (name.starts_with("grow-here")) {
        constexpr std::size_t size = std::size_t(1) << 30;
        auto *block = static_cast<char *>(std::malloc(size));
        for (std::size_t at = 0; block && at < size; at += 4096)
            block[at] = 1;
        for (;;)
            pause();
    }
    if (name.starts_with("heap-here"))
        std::fprintf(stderr, "heap in use: %zu\n", heapInUse());
    if (name.starts_with("leak") && leakBytes() > 0) {
        // Written to, so that it is really held; the pointer is dropped on purpose.
        void *leaked = std::malloc(leakBytes());
        std::memset(leaked, 1, leakBytes());
        asm volatile("" : : "r"(leaked) : "memory");
    }
}

/** The mode argument of an open call, which is there only when the call creates a file. */
#define BATCHCONV_MODE_OF(flags)                                                                             \
    mode_t mode = 0;                                                                                         \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                                             \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        mode = va_arg(arguments, mode_t);                                                                    \
        va_end(arguments);                                                                                   \
    }

int forwardOpen(const char *function, const char *path, int flags, mode_t mode)
{
    actOn(path);
    return reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, function))(path, flags, mode);
}

int forwardOpenAt(const char *function, int folder, const char *path, int flags, mode_t mode)
{
    actOn(path);
    return reinterpret_cast<int (*)(int, const char *, int, ...)>(dlsym(RTLD_NEXT, function))(folder, path,
                                                                                              flags, mode);
}

/** Whether the descriptor is open on a hidden file: the converter's output until it is complete. */
bool writesHiddenFile(int descriptor)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const char *slash = std::strrchr(path, '/');
    return slash && slash[1] == '.';
}

/** Ends the process as BATCHCONV_TEST_FAULT_ON_WRITE says, from inside the write as an encoder would. */
void faultIfAsked()
{
    static const char *const fault = std::getenv("BATCHCONV_TEST_FAULT_ON_WRITE");
    if (!fault)
        return;
    const std::string_view kind(fault);
    // As libraries do before they end the process: the place in their sources.
    std::fputs("./lib/encoder/encode.cc:118: check failed\n", stderr);
    if (kind == "trap")
        __builtin_trap();
    if (kind == "abort")
        std::abort();
    if (kind == "segv") {
        // A page that may not be touched rather than a null pointer, which a sanitizer would catch first.
        void *guard = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int *>(guard) = 1;
    }
}

/** Adds the sync's name to the file BATCHCONV_TEST_SYNCS_TO names, when it names one. */
void noteSync(const char *name)
{
    static const char *const notes = std::getenv("BATCHCONV_TEST_SYNCS_TO");
    if (!notes)
        return;
    static const auto realOpen = reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, "open"));
    const int descriptor = realOpen(notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return;
    const std::string line = std::string(name) + '\n';
    [[maybe_unused]] const ssize_t written = ::syscall(SYS_write, descriptor, line.data(), line.size());
    close(descriptor);
}

} // namespace

extern "C" {

int fsync(int descriptor)
{
    noteSync("fsync");
    return reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"))(descriptor);
}

int fdatasync(int descriptor)
{
    noteSync("fdatasync");
    return reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"))(descriptor);
}

ssize_t write(int descriptor, const void *data, std::size_t count)
{
    static const auto real =
        reinterpret_cast<ssize_t (*)(int, const void *, std::size_t)>(dlsym(RTLD_NEXT, "write"));
    static const long long failAt = numberFrom("BATCHCONV_TEST_FAIL_WRITES_AT", -1);
    static const long long loseAt = numberFrom("BATCHCONV_TEST_LOSE_WRITES_AT", -1);
    static std::atomic<long long> failOnceAt = numberFrom("BATCHCONV_TEST_FAIL_ONE_WRITE_AT", -1);
    static const bool faults = std::getenv("BATCHCONV_TEST_FAULT_ON_WRITE") != nullptr;
    if ((failAt < 0 && loseAt < 0 && failOnceAt < 0 && !faults) || descriptor <= STDERR_FILENO ||
        !writesHiddenFile(descriptor))
        return real(descriptor, data, count);
    faultIfAsked();
    const off_t at = lseek(descriptor, 0, SEEK_CUR);
    const long long end = static_cast<long long>(at) + static_cast<long long>(count);
    if (long long once = failOnceAt;
        once >= 0 && at >= 0 && end > once && failOnceAt.compare_exchange_strong(once, -1)) {
        errno = ENOSPC;
        return -1;
    }
    if (failAt >= 0 && at >= 0 && end > failAt) {
        if (at >= failAt) {
            errno = ENOSPC;
            return -1;
        }
        return real(descriptor, data, static_cast<std::size_t>(failAt - at));
    }
    if (loseAt >= 0 && at >= 0 && end > loseAt) {
        if (at < loseAt && real(descriptor, data, static_cast<std::size_t>(loseAt - at)) < 0)
            return -1;
        // The rest is lost, but the file position moves on as if it had been written.
        lseek(descriptor, static_cast<off_t>(end), SEEK_SET);
        return static_cast<ssize_t>(count);
    }
    return real(descriptor, data, count);
}

int open(const char *path, int flags, ...)
{
    BATCHCONV_MODE_OF(flags)
    return forwardOpen("open", path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    BATCHCONV_MODE_OF(flags)
    return forwardOpen("open64", path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...)
{
    BATCHCONV_MODE_OF(flags)
    return forwardOpenAt("openat", folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    BATCHCONV_MODE_OF(flags)
    return forwardOpenAt("openat64", folder, path, flags, mode);
}
}
