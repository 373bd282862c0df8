#pragma once

#include "failure.h"
#include "formats.h"
#include "request/arguments.h"

namespace iview {

/** Whether this build has a companion beside it to hand conversions over to. */
bool hasCompanion();

/**
 * Whether this build converts the request itself: the fast build serves the sources and targets its library
 * has codecs for; a source it cannot read stays here, to be refused as either build would. A build without a
 * companion serves everything.
 */
bool servesHere(const Request &request, const TargetFormat &format);

/**
 * Replaces this process with the companion, the same arguments given, so the caller sees the companion's
 * status and message alone. Returns only when it could not be started, with the reason.
 */
Failure handOver(char **argv);

} // namespace iview
