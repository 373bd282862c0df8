/*
 * Opens a picture in steps that go from cheap to costly: the kind of file, its first bytes, the
 * size they declare, then the loader, with the cap applied once more to what it gives. A step that
 * fails leaves by exception. decodeError() takes the same path, then pulls every pixel through and
 * turns exceptions and decoder warnings alike into one text.
 */
#include "pipeline/source.h"

#include "checks/magickmessage.h"
#include "checks/pixelcap.h"
#include "checks/reason.h"
#include "failure.h"
#include "pipeline/decoderwarnings.h"
#include "pipeline/loaders.h"
#include "pipeline/sourcefile.h"
#include "pipeline/vipsruntime.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iview {

namespace {

std::string tooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t cap)
{
    return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, over the cap of " + std::to_string(cap) + " (" + PixelCapVariable + ")";
}

} // namespace

std::unique_ptr<OpenedSource> openSource(const SourceRequest &request)
{
    const std::string &path = request.path;
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as not a regular file.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        refuseSource(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    // Ownership passes here, ahead of the next check that can throw.
    auto opened = std::make_unique<OpenedSource>(descriptor);
    if (fstat(descriptor, &opened->info) != 0)
        refuseSource(path, std::strerror(errno));
    if (S_ISDIR(opened->info.st_mode))
        refuseSource(path, "is a folder, not a picture");
    if (!S_ISREG(opened->info.st_mode))
        refuseSource(path, "is not a regular file");
    if (opened->info.st_size == 0)
        refuseSource(path, "the file is empty");
    // Only the opening needed O_NONBLOCK; the other status flags are kept.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);

    unsigned char head[SniffLength];
    // readAt() leaves the file position at the start for the loader. A file shorter than
    // SniffLength gives a smaller headLength.
    const std::size_t headLength = readAt(descriptor, head, sizeof head, 0);
    opened->kind = sniffSource(head, headLength);
    if (opened->kind == SourceKind::Unknown)
        refuseSource(path, "not a picture in a format this converter reads");

    // A picture whose size cannot be told from these bytes skips both limits here and meets the
    // cap after loading.
    if (const auto declared = declaredSize(opened->kind, head, headLength)) {
        if (exceedsPixelCap(declared->width, declared->height, request.pixelCap))
            refuseSource(path, tooLarge(declared->width, declared->height, request.pixelCap));
        // A long, thin picture can stay within the cap and still have a side that is too long.
        if (declared->width > LargestSide || declared->height > LargestSide)
            refuseSource(path, "the picture is too large: " + std::to_string(declared->width) + " x " +
                                   std::to_string(declared->height) + " pixels, a side over " +
                                   std::to_string(LargestSide));
    }

    opened->pixelCap = request.pixelCap;
    try {
        opened->image = loadPicture(path, *opened, head, headLength, request.allFrames);
    } catch (const vips::VError &error) {
        const std::string message = error.what();
        vips_error_clear();
        // Lack of memory is no fault of the file, so it is not reported as a refusal.
        if (reportsOutOfMemory(message))
            throw Failure{InternalError, path, "out of memory"};
        // libpng and libtiff often tell the cause only in a warning, the error saying nothing.
        const std::string cause = (decodedByMagick(opened->kind) ? magickReason(message) : message) + "\n" +
                                  damageReported().value_or("");
        refuseSource(path, "cannot read the " + std::string(kindName(opened->kind)) + ": " +
                               readableReason(cause, "the decoder gives no reason"));
    }
    // The loaded size can differ from the declared one: three frames of 100 rows, one below the
    // other, make a height of 300.
    const auto width = static_cast<std::uint64_t>(opened->image.width());
    const auto height = static_cast<std::uint64_t>(opened->image.height());
    if (exceedsPixelCap(width, height, request.pixelCap))
        refuseSource(path, tooLarge(width, height, request.pixelCap));
    return opened;
}

std::optional<std::string> decodeError(const SourceRequest &request)
{
    // Warnings left from an earlier picture would be taken for damage in this one.
    forgetDecoderWarnings();
    try {
        // Opening decodes the header alone. The average, whose value is dropped, makes libvips
        // compute every pixel, so damage further down shows itself.
        const auto opened = openSource(request);
        (void)opened->image.avg();
    } catch (const vips::VError &error) {
        const std::string message = error.what();
        vips_error_clear();
        return "cannot decode: " +
               readableReason(message + "\n" + damageReported().value_or(""), "the decoder gives no reason");
    } catch (const Failure &failure) {
        return failure.reason;
    }
    // The same damage may stop the decoder or only make it warn, as its workers happen to meet it: one
    // wording for both.
    if (const auto damage = damageReported())
        return "cannot decode: " + readableReason(*damage, "the decoder warned");
    return std::nullopt;
}

} // namespace iview
