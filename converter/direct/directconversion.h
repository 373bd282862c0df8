#pragma once

#include "formats.h"
#include "request/arguments.h"
#include "request/outputsafety.h"

#include <cstdint>

namespace iview {

/** Setting this environment variable to 0 sends every conversion through the libvips pipeline. */
constexpr const char *DirectVariable = "IVIEW_DIRECT";

/**
 * Converts a small PNG to JPEG or a small JPEG to PNG without libvips (see direct/directcodec.h). True when
 * DEST is written completely, with SOURCE's modification time, exactly as the pipeline writes it; false
 * when the conversion is left to the pipeline, with nothing written. When DEST is to be read back, the other
 * direct conversion decodes it again from the file: what it does not take goes to the pipeline too.
 */
bool convertDirectly(const Request &request, const TargetFormat &format, int quality, std::uint64_t pixelCap,
                     const OutputSafety &safety);

} // namespace iview
