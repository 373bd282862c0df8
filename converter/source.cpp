#include "source.h"

#include "bmpcheck.h"
#include "bmplayout.h"
#include "failure.h"
#include "magickmessage.h"
#include "pixelcap.h"
#include "pnmheader.h"
#include "vipsruntime.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace iview {

namespace {

[[noreturn]] void refuse(const std::string &path, std::string reason)
{
    throw Failure{SourceRefused, path, std::move(reason)};
}

/** Reads up to length bytes at offset; fewer only at the end of the file or on an error. */
std::size_t readAt(int descriptor, unsigned char *data, std::size_t length, off_t offset)
{
    std::size_t filled = 0;
    while (filled < length) {
        const ssize_t got =
            pread(descriptor, data + filled, length - filled, offset + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

std::string tooLarge(std::uint64_t width, std::uint64_t height, std::uint64_t cap)
{
    return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, over the cap of " + std::to_string(cap) + " (" + PixelCapVariable + ")";
}

/**
 * Refuses a PNM whose header libvips would misread (it takes "-5" or a number past its range as some other
 * size) or whose file is too short for the samples it declares: libvips would make up the missing ones, and
 * spend seconds per megapixel doing so for the text kinds.
 */
void checkPnm(const std::string &path, int descriptor, std::uint64_t fileSize)
{
    unsigned char head[PnmHeaderLength];
    const std::size_t length = readAt(descriptor, head, sizeof head, 0);
    const PnmHeaderRead read = readPnmHeader(head, length);
    if (!read.header)
        refuse(path, read.incomplete && length == sizeof head
                         ? "the PNM header is longer than " + std::to_string(sizeof head) + " bytes"
                         : read.error);
    const PnmHeader &header = *read.header;
    const std::uint64_t present = fileSize > header.sampleStart ? fileSize - header.sampleStart : 0;
    if (present < leastSampleBytes(header))
        refuse(path, "the file is truncated: its " + std::to_string(header.width) + " x " +
                         std::to_string(header.height) + " pixels need at least " +
                         std::to_string(leastSampleBytes(header)) + " bytes, it holds " +
                         std::to_string(present));
}

/** Refuses a BMP with damage that ImageMagick passes over in silence, making up the pixels concerned. */
void checkBmp(const std::string &path, int descriptor, std::uint64_t fileSize)
{
    void *bytes = mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (bytes == MAP_FAILED)
        refuse(path, std::string("cannot read the BMP: ") + std::strerror(errno));
    const auto unmap = [fileSize](void *mapped) { munmap(mapped, fileSize); };
    const std::unique_ptr<void, decltype(unmap)> mapped(bytes, unmap);
    if (const auto damage = bmpDamage(static_cast<const unsigned char *>(bytes), fileSize))
        refuse(path, "the BMP is damaged: " + *damage);
}

vips::VOption *decodeOptions()
{
    return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_ERROR);
}

/** Decodes with the one loader the sniffed kind allows; libvips' own guess is never asked. */
vips::VImage loadNatively(int descriptor, SourceKind kind)
{
    const vips::VSource source = vips::VSource::new_from_descriptor(descriptor);
    const std::string loader = std::string(loaderFor(kind)) + "_source";
    vips::VImage picture;
    vips::VImage::call(loader.c_str(), decodeOptions()->set("source", source)->set("out", &picture));
    return picture;
}

/** Uncompressed 24-bit BMP, the common kind, from memory: far cheaper than going through ImageMagick. */
vips::VImage loadPlainBmp(const std::string &path, OpenedSource &opened, const PlainBmpLayout &layout)
{
    const std::size_t size = layout.rowStride * layout.height;
    opened.pixels.reset(new unsigned char[size]); // not zero-filled: every byte is read over
    if (readAt(opened.descriptor(), opened.pixels.get(), size, static_cast<off_t>(layout.pixelOffset)) !=
        size)
        refuse(path, "the BMP pixels cannot be read: the file is shorter than its header says");
    // plainBmpLayout() keeps the stride, and so the width in bytes, within libvips' largest side.
    const auto height = static_cast<int>(layout.height);
    const auto rowBytes = static_cast<int>(std::uint64_t{layout.width} * 3);
    const vips::VImage stored = vips::VImage::new_from_memory(
        opened.pixels.get(), size, static_cast<int>(layout.rowStride), height, 1, VIPS_FORMAT_UCHAR);
    const vips::VImage bgr =
        stored.extract_area(0, 0, rowBytes, height).bandfold(vips::VImage::option()->set("factor", 3));
    vips::VImage rgb = vips::VImage::bandjoin(std::vector<vips::VImage>{bgr[2], bgr[1], bgr[0]});
    if (!layout.topDown)
        rgb = rgb.flip(VIPS_DIRECTION_VERTICAL);
    const double pixelsPerMillimetre = layout.pixelsPerMetre > 0 ? layout.pixelsPerMetre / 1000.0 : 1.0;
    return rgb.copy(vips::VImage::option()
                        ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                        ->set("xres", pixelsPerMillimetre)
                        ->set("yres", pixelsPerMillimetre));
}

vips::VImage loadThroughMagick(int descriptor, SourceKind kind)
{
    requireModule("magick");
    // The coder is named and the file reached through its descriptor, so ImageMagick neither guesses the
    // format from the name nor reads anything into the name (brackets, '@' and the like). The names of
    // these kinds are ImageMagick's coder names.
    const std::string name = std::string(kindName(kind)) + ":/proc/self/fd/" + std::to_string(descriptor);
    vips::VImage picture = vips::VImage::magickload(name.c_str(), decodeOptions()).copy();
    // ImageMagick reports a TGA's bottom-up row order as an orientation although it has already put the rows
    // in order; none of these formats has an orientation of its own to honour.
    picture.remove("orientation");
    return picture;
}

} // namespace

OpenedSource::~OpenedSource()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

std::unique_ptr<OpenedSource> openSource(const std::string &path, std::uint64_t pixelCap)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as not a regular file.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        refuse(path, errno == ENOENT ? "no such file" : std::strerror(errno));
    auto opened = std::make_unique<OpenedSource>(descriptor);
    if (fstat(descriptor, &opened->info) != 0)
        refuse(path, std::strerror(errno));
    if (S_ISDIR(opened->info.st_mode))
        refuse(path, "is a folder, not a picture");
    if (!S_ISREG(opened->info.st_mode))
        refuse(path, "is not a regular file");
    if (opened->info.st_size == 0)
        refuse(path, "the file is empty");
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);

    unsigned char head[SniffLength];
    const std::size_t headLength = readAt(descriptor, head, sizeof head, 0);
    opened->kind = sniffSource(head, headLength);
    if (opened->kind == SourceKind::Unknown)
        refuse(path, "not a picture in a format this converter reads");

    if (const auto declared = declaredSize(opened->kind, head, headLength)) {
        if (exceedsPixelCap(declared->width, declared->height, pixelCap))
            refuse(path, tooLarge(declared->width, declared->height, pixelCap));
        if (declared->width > LargestSide || declared->height > LargestSide)
            refuse(path, "the picture is too large: " + std::to_string(declared->width) + " x " +
                             std::to_string(declared->height) + " pixels, a side over " +
                             std::to_string(LargestSide));
    }
    const auto fileSize = static_cast<std::uint64_t>(opened->info.st_size);
    if (opened->kind == SourceKind::Pnm)
        checkPnm(path, descriptor, fileSize);
    const auto plainBmp =
        opened->kind == SourceKind::Bmp ? plainBmpLayout(head, headLength, fileSize) : std::nullopt;
    if (opened->kind == SourceKind::Bmp && !plainBmp)
        checkBmp(path, descriptor, fileSize);

    try {
        if (opened->kind == SourceKind::Heif)
            requireModule("heif");
        if (plainBmp)
            opened->image = loadPlainBmp(path, *opened, *plainBmp);
        else if (decodedByMagick(opened->kind))
            opened->image = loadThroughMagick(descriptor, opened->kind);
        else
            opened->image = loadNatively(descriptor, opened->kind);
    } catch (const vips::VError &error) {
        const std::string reason = oneLine(error.what(), "unknown error");
        if (reportsOutOfMemory(reason))
            throw Failure{InternalError, path, "out of memory"};
        refuse(path, "cannot read the " + std::string(kindName(opened->kind)) +
                         " header: " + (decodedByMagick(opened->kind) ? magickReason(reason) : reason));
    }
    const auto width = static_cast<std::uint64_t>(opened->image.width());
    const auto height = static_cast<std::uint64_t>(opened->image.height());
    if (exceedsPixelCap(width, height, pixelCap))
        refuse(path, tooLarge(width, height, pixelCap));
    return opened;
}

std::optional<std::string> decodeError(const std::string &path, std::uint64_t pixelCap)
{
    try {
        const auto opened = openSource(path, pixelCap);
        (void)opened->image.avg();
        return std::nullopt;
    } catch (const vips::VError &error) {
        return "cannot decode: " + oneLine(error.what(), "unknown error");
    } catch (const Failure &failure) {
        return failure.reason;
    }
}

} // namespace iview
