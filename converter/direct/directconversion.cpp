#include "direct/directconversion.h"

#include "base/descriptor.h"
#include "checks/pixelcap.h"
#include "checks/sniff.h"
#include "direct/directcodec.h"
#include "direct/jpegfrompng.h"
#include "direct/picturesize.h"
#include "direct/pngfromjpeg.h"
#include "failure.h"
#include "jpegtables/fittedjpeg.h"
#include "pipeline/output.h"
#include "pipeline/save.h"
#include "pipeline/sourcefile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace iview {

namespace {

/**
 * The whole regular file at path, its status and kind, when it is a PNG or JPEG whose header declares a
 * picture small enough to be converted directly; nothing otherwise. Only the first bytes are read to find
 * out, so a large picture costs the pipeline nothing.
 */
std::optional<std::vector<std::uint8_t>> readSmallPicture(const std::string &path, std::uint64_t pixelCap,
                                                          struct stat &info, SourceKind &kind)
{
    // As the pipeline opens it: a FIFO must not wait for a writer.
    const Descriptor descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (descriptor.get() < 0 || fstat(descriptor.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 || static_cast<std::uint64_t>(info.st_size) > LargestDirectFile)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(info.st_size);
    std::vector<std::uint8_t> bytes(std::min(size, PictureSizeHead));
    if (readAt(descriptor.get(), bytes.data(), bytes.size(), 0) != bytes.size())
        return std::nullopt;
    kind = sniffSource(bytes.data(), std::min(bytes.size(), SniffLength));
    const auto declared = declaredPictureSize(kind, bytes);
    if (!declared || exceedsPixelCap(declared->width, declared->height, pixelCap) ||
        exceedsPixelCap(declared->width, declared->height, LargestDirectPicture))
        return std::nullopt;
    const std::size_t head = bytes.size();
    bytes.resize(size);
    if (readAt(descriptor.get(), bytes.data() + head, size - head, static_cast<off_t>(head)) != size - head)
        return std::nullopt;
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

/**
 * Whether the file at path, just written in target from a picture of that size, reads back whole: read again
 * from the file, it is checked whole, as a strict decode would (nothing a codec warns about is taken), as a
 * picture of that size: a JPEG by a walk of its symbols or else by the other direct conversion. False also
 * when that does not take it, for any reason: the pipeline then converts and reads back in its own way.
 */
bool readsBackWhole(const std::string &path, Target target, const DeclaredSize &size, std::uint64_t pixelCap)
{
    const std::vector<std::uint8_t> written = wholeFile(path);
    if (written.empty())
        return false;
    // A JPEG is walked symbol by symbol instead, which checks as much of the file in a fraction of the time.
    if (target == Target::Jpeg)
        if (const auto walked = wholeSequentialJpeg(written))
            return std::uint64_t(walked->width) == size.width && std::uint64_t(walked->height) == size.height;
    // A PNG by a walk of its chunks and one inflation of its pixels: all the checks a decode makes.
    if (target == Target::Png)
        return writtenPngIsWhole(written, std::uint32_t(size.width), std::uint32_t(size.height));
    const DirectResult decoded = pngFromJpeg({written, pixelCap, 0});
    if (!decoded)
        return false;
    const auto decodedSize = declaredPictureSize(SourceKind::Png, *decoded);
    return decodedSize && decodedSize->width == size.width && decodedSize->height == size.height;
}

} // namespace

bool convertDirectly(const Request &request, const TargetFormat &format, int quality, std::uint64_t pixelCap,
                     const OutputSafety &safety)
{
    if (const char *setting = std::getenv(DirectVariable); setting && std::string_view(setting) == "0")
        return false;
    if (format.target != Target::Jpeg && format.target != Target::Png)
        return false;
    struct stat info = {};
    SourceKind kind = SourceKind::Unknown;
    const auto bytes = readSmallPicture(request.source, pixelCap, info, kind);
    if (!bytes)
        return false;
    const DirectResult converted = convertBytes(kind, format.target, {*bytes, pixelCap, quality});
    if (!converted)
        return false;
    const auto size = declaredPictureSize(kind, *bytes);
    // A destination that cannot be written is left to the pipeline too, which tells why in its own words.
    try {
        TemporaryOutput output(request.destination);
        FileSink sink(output.descriptor());
        if (!sink.writeAll(converted->data(), converted->size()))
            return false;
        if (safety.readBack && (!size || !readsBackWhole(output.path(), format.target, *size, pixelCap)))
            return false;
        output.commit(info, safety.sync);
    } catch (const Failure &) {
        return false;
    }
    return true;
}

} // namespace iview
