#pragma once

#include "formats.h"

#include <vips/vips8>

#include <cstddef>

namespace iview {

/** The open temporary file; remembers the first failed write, so the reason can be told plainly. */
class FileSink
{
public:
    explicit FileSink(int descriptor) : m_descriptor(descriptor) {}

    /** Writes all bytes; false (and the error kept) when the system refuses. */
    bool writeAll(const void *data, std::size_t length) noexcept;

    int descriptor() const { return m_descriptor; }
    int error() const { return m_error; }

private:
    int m_descriptor;
    int m_error = 0;
};

/** Encodes the prepared picture in the target format into the sink; throws VError. */
void savePicture(const vips::VImage &picture, const TargetFormat &format, int quality, FileSink &sink);

} // namespace iview
