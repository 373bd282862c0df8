#pragma once

#include "base/descriptor.h"
#include "checks/sniff.h"

#include <vips/vips8>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace iview {

/** SOURCE opened for decoding: its header is read and checked, its pixels are decoded on demand. */
class OpenedSource
{
public:
    explicit OpenedSource(int descriptor) : m_descriptor(descriptor) {}

    int descriptor() const { return m_descriptor.get(); }

    struct stat info = {};
    SourceKind kind = SourceKind::Unknown;
    std::unique_ptr<unsigned char[]> pixels; // the stored pixels, when libvips reads them from memory
    std::vector<unsigned char> bytes;        // decoded pixels or a part of the file, when libvips reads those
    std::size_t frames = 1;                  // the frames (pages) the file holds
    bool allFrames = false;                  // whether image holds every frame, one below the other
    bool uncountedFrames = false;            // an image sequence beside the still picture, never decoded
    std::uint64_t pixelCap = 0;              // the most pixels it may decode to, every frame counted
    vips::VImage image;

private:
    Descriptor m_descriptor;
};

/** What to open: SOURCE, the pixel cap, and whether the target holds every frame or the first alone. */
struct SourceRequest
{
    std::string path;
    std::uint64_t pixelCap = 0;
    bool allFrames = false;
};

/**
 * Opens SOURCE as a regular file whose content is an allowed picture format within the pixel cap; only the
 * header is decoded. Every frame is opened when asked and the frames fit together; else the first alone, and
 * only it is judged. Throws Failure (SourceRefused).
 */
std::unique_ptr<OpenedSource> openSource(const SourceRequest &request);

/** Why SOURCE does not decode completely, or nothing when every pixel decodes without a damage warning. */
std::optional<std::string> decodeError(const SourceRequest &request);

} // namespace iview
