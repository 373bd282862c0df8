#include "direct/directconversion.h"

#include "base/descriptor.h"
#include "checks/sniff.h"
#include "direct/directcodec.h"
#include "direct/jpegfrompng.h"
#include "direct/pngfromjpeg.h"
#include "failure.h"
#include "pipeline/output.h"
#include "pipeline/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace iview {

namespace {

/** The whole regular file at path and its status, or nothing when it cannot be read whole. */
std::optional<std::vector<std::uint8_t>> readSmallFile(const std::string &path, struct stat &info)
{
    // As the pipeline opens it: a FIFO must not wait for a writer.
    const Descriptor descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (descriptor.get() < 0 || fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) > LargestDirectFile)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got =
            pread(descriptor.get(), bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

DirectResult convertBytes(SourceKind kind, Target target, const DirectSource &source)
{
    if (kind == SourceKind::Png && target == Target::Jpeg)
        return jpegFromPng(source);
    if (kind == SourceKind::Jpeg && target == Target::Png)
        return pngFromJpeg(source);
    return std::nullopt;
}

} // namespace

bool convertDirectly(const Request &request, const TargetFormat &format, int quality, std::uint64_t pixelCap)
{
    if (const char *setting = std::getenv(DirectVariable); setting && std::string_view(setting) == "0")
        return false;
    if (format.target != Target::Jpeg && format.target != Target::Png)
        return false;
    struct stat info = {};
    const auto bytes = readSmallFile(request.source, info);
    if (!bytes)
        return false;
    const SourceKind kind = sniffSource(bytes->data(), std::min(bytes->size(), SniffLength));
    const DirectResult converted = convertBytes(kind, format.target, {*bytes, pixelCap, quality});
    if (!converted)
        return false;
    // A destination that cannot be written is left to the pipeline too, which tells why in its own words.
    try {
        TemporaryOutput output(request.destination);
        FileSink sink(output.descriptor());
        if (!sink.writeAll(converted->data(), converted->size()))
            return false;
        output.commit(info);
    } catch (const Failure &) {
        return false;
    }
    return true;
}

} // namespace iview
