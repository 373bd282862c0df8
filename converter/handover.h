#pragma once

#include "arguments.h"
#include "failure.h"
#include "formats.h"

#include <optional>

namespace iview {

/**
 * When this build cannot serve the conversion, replaces this process with the companion build beside it, with
 * the same arguments, before libvips starts; the caller then sees the companion's status and message alone.
 * Returns nothing when this build serves it, or why the companion could not be started.
 */
std::optional<Failure> handOverWhenNeeded(char **argv, const Request &request, const TargetFormat &format);

/**
 * After this build took the conversion on and failed, replaces this process with the companion, which tries
 * again and has the last word: so a failure reads the same on either build, and a picture the single library
 * cannot decode still converts. Returns when there is nothing to hand over to.
 */
void handOverFailure();

} // namespace iview
