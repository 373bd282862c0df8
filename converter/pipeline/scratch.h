#pragma once

#include <vips/vips8>

#include <cstdint>
#include <string>

namespace iview {

/** How large a decoded picture may be and still be held in memory whole; a larger one goes through a file. */
constexpr std::uint64_t InMemoryPictureLimit = 256ull * 1024 * 1024;

/**
 * A copy of the picture that any part can be read from in any order, pixels and metadata alike: in memory
 * when it is small, else in an unnamed file in folder that disappears with the copy. Throws VError.
 */
vips::VImage randomAccessCopy(const vips::VImage &picture, const std::string &folder);

} // namespace iview
