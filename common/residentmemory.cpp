/*
 * Reads a process's page counts from its statm file under /proc and converts the resident ones to
 * bytes, answering 0 at each step that fails.
 */
#include "common/residentmemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace iview {

std::size_t residentBytes(std::string_view process) noexcept
{
    char path[64];
    const int written = std::snprintf(path, sizeof path, "/proc/%.*s/statm", static_cast<int>(process.size()),
                                      process.data());
    // snprintf returns the full length wanted, so a cut-off path is noticed here and never opened.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof path)
        return 0;

    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[128];
    ssize_t length = 0;
    do
        length = read(file, text, sizeof text);
    while (length < 0 && errno == EINTR);
    close(file);
    if (length <= 0)
        return 0;
    // The size of the address space in pages, then the resident pages.
    const std::string_view fields(text, static_cast<std::size_t>(length));
    // With 4096-byte pages, "5000 1200 300" yields 1200 pages, or 4915200 bytes.
    const std::size_t blank = fields.find(' ');
    std::size_t pages = 0;
    if (blank == std::string_view::npos ||
        std::from_chars(fields.data() + blank + 1, fields.data() + fields.size(), pages).ec != std::errc())
        return 0;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace iview
