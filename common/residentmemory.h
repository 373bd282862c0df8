#pragma once

// The resident memory of a process, as the system counts it: the converter that stays up reads its own to
// decide when to hand freed memory back, and the window reads a converter's to end one that grows past its
// bound.

#include <cstddef>
#include <string_view>

namespace iview {

/** The resident memory of process ("self", or a process id in decimal), in bytes; 0 when it cannot be read.
 */
std::size_t residentBytes(std::string_view process = "self") noexcept;

} // namespace iview
