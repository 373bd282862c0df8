/*
 * Gives the code that checks and decodes SOURCE its access to the bytes, by positioned reads or by
 * mapping the whole file, and one way to refuse it.
 */
#include "pipeline/sourcefile.h"

#include "failure.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iview {

void refuseSource(const std::string &path, std::string reason)
{
    throw Failure{SourceRefused, path, std::move(reason)};
}

std::size_t readAt(int descriptor, unsigned char *data, std::size_t length, off_t offset)
{
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got =
            pread(descriptor, data + filled, length - filled, offset + static_cast<off_t>(filled));
        // A signal may interrupt pread before any byte arrives; that is retried, not taken for the
        // end.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

MappedFile::MappedFile(const std::string &path, int descriptor, std::uint64_t size) : m_size(size)
{
    m_bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    // Throwing here leaves the destructor unrun, so munmap never gets MAP_FAILED.
    if (m_bytes == MAP_FAILED)
        refuseSource(path, std::string("cannot read it: ") + std::strerror(errno));
}

MappedFile::~MappedFile()
{
    munmap(m_bytes, m_size);
}

} // namespace iview
