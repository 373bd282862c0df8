/*
 * Reads files through bare descriptors: a piece at an offset, a whole file into a vector, or a
 * read-only mapping. A mapping that fails refuses the source by exception, while wholeFile()
 * answers a failure with an empty vector.
 */
#include "pipeline/sourcefile.h"

#include "failure.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
    // pread may give less than asked: 60 of 100 bytes leaves 40 to read at offset + 60.
    while (filled < length) {
        const ssize_t got =
            pread(descriptor, data + filled, length - filled, offset + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and error both end the loop; the caller sees a count below length.
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

std::vector<std::uint8_t> wholeFile(const std::string &path)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    struct stat info = {};
    std::vector<std::uint8_t> bytes;
    if (fstat(descriptor, &info) == 0 && info.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        // A file that shrank since fstat gives a short count, and the partial bytes are dropped.
        if (readAt(descriptor, bytes.data(), bytes.size(), 0) != bytes.size())
            bytes.clear();
    }
    close(descriptor);
    return bytes;
}

MappedFile::MappedFile(const std::string &path, int descriptor, std::uint64_t size) : m_size(size)
{
    m_bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    // Throwing from the constructor means the destructor never runs, so munmap is not given
    // MAP_FAILED.
    if (m_bytes == MAP_FAILED)
        refuseSource(path, std::string("cannot read it: ") + std::strerror(errno));
}

MappedFile::~MappedFile()
{
    munmap(m_bytes, m_size);
}

} // namespace iview
