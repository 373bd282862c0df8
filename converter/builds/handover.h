#pragma once

#include "failure.h"
#include "formats.h"
#include "request/arguments.h"

#include <string>
#include <vector>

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
 * status and message alone. Returns only when it could not be started, throwing the reason as a Failure.
 */
[[noreturn]] void handOver(char **argv);

/**
 * What a server does instead of replacing itself: runs the companion as a child with the job's arguments (no
 * shell), its standard error the job's, and waits for it. Its exit status, or 256 + the signal that ended it;
 * why it could not be started is thrown as a Failure. The child is ended with SIGTERM should the server die
 * first, so it leaves no file behind.
 */
int runCompanion(const std::vector<std::string> &arguments);

} // namespace iview
