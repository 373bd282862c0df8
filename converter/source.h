#pragma once

#include "sniff.h"

#include <vips/vips8>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace iview {

/** SOURCE opened for decoding: its header is read and checked, its pixels are decoded on demand. */
class OpenedSource
{
public:
    explicit OpenedSource(int descriptor) : m_descriptor(descriptor) {}
    ~OpenedSource();
    OpenedSource(const OpenedSource &) = delete;
    OpenedSource &operator=(const OpenedSource &) = delete;

    int descriptor() const { return m_descriptor; }

    struct stat info = {};
    SourceKind kind = SourceKind::Unknown;
    std::unique_ptr<unsigned char[]> pixels; // the stored pixels, when libvips reads them from memory
    vips::VImage image;

private:
    int m_descriptor;
};

/**
 * Opens SOURCE as a regular file whose content is an allowed picture format within the pixel cap; only the
 * header is decoded. Throws Failure (SourceRefused).
 */
std::unique_ptr<OpenedSource> openSource(const std::string &path, std::uint64_t pixelCap);

/** Why SOURCE does not decode completely, or nothing when every pixel decodes. */
std::optional<std::string> decodeError(const std::string &path, std::uint64_t pixelCap);

} // namespace iview
