#pragma once

// Where a converter writes DEST until it is complete: a hidden file beside it named "." + the first
// TemporaryStemLength bytes of DEST's file name + "." + TemporaryUniqueLength characters made unique by the
// system. The name is long enough to tell whose it is and short enough to fit the file system's limit. A
// caller that ended a converter in the middle of a job removes what it left under such a name, so both
// programs read the rule from here.

#include <cstddef>

namespace iview::serving {

inline constexpr std::size_t TemporaryStemLength = 160;
inline constexpr std::size_t TemporaryUniqueLength = 6;

} // namespace iview::serving
