#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace iview {

/** Refuses SOURCE: throws Failure (SourceRefused) with the reason. */
[[noreturn]] void refuseSource(const std::string &path, std::string reason);

/** Reads up to length bytes at offset; fewer only at the end of the file or on an error. */
std::size_t readAt(int descriptor, unsigned char *data, std::size_t length, off_t offset);

/** The bytes of the file at path; none when it is empty or cannot be read whole. */
std::vector<std::uint8_t> wholeFile(const std::string &path);

/** The whole file mapped for reading, for the checks and readers that walk it; refuses SOURCE when it cannot.
 */
class MappedFile
{
public:
    MappedFile(const std::string &path, int descriptor, std::uint64_t size);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    const unsigned char *data() const { return static_cast<const unsigned char *>(m_bytes); }
    std::size_t size() const { return m_size; }

private:
    void *m_bytes = nullptr;
    std::size_t m_size;
};

} // namespace iview
