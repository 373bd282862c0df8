#pragma once

#include <optional>
#include <string>

namespace iview {

/**
 * Collects the warnings libvips and the libraries under it log while a picture is decoded, instead of letting
 * them reach stderr. Call once, before libvips starts.
 */
void collectDecoderWarnings();

/** Forgets what was collected and what libvips' error buffer holds, before the picture is opened. */
void forgetDecoderWarnings();

/**
 * The warnings since forgetDecoderWarnings() that tell of damaged data, one a line, or nothing when every one
 * is known to be harmless. libjpeg's warnings reach libvips' error buffer of a conversion that succeeds,
 * the others the log.
 */
std::optional<std::string> damageReported();

} // namespace iview
