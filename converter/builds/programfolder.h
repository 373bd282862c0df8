#pragma once

#include <string>

namespace iview {

/** The folder of the running program's real file, with a trailing '/'; empty when the system does not say. */
std::string programFolder();

} // namespace iview
