#pragma once

#include <functional>
#include <string>
#include <vector>

namespace iview::serving {

/**
 * One conversion as a run of its own would make it, from its arguments (the program's name left out): writes
 * to stderr what that run would write and gives its exit status, or 256 + the signal when the run it stood
 * for was ended by one (the companion's).
 */
using Job = std::function<int(const std::vector<std::string> &arguments)>;

/**
 * Serves requests from standard input, one job after another, each reply on standard output, until the input
 * ends (status 0) or breaks (status 1, with the reason on stderr). Each job runs in its working folder with
 * its standard error caught for the reply; nothing else may read the requests or write into the replies.
 */
int serve(const Job &job);

} // namespace iview::serving
