#pragma once

#include <cstdint>

namespace iview {

/** The environment variable that changes the pixel cap. */
constexpr const char *PixelCapVariable = "IVIEW_MAX_PIXELS";

constexpr std::uint64_t DefaultPixelCap = 16384ull * 16384ull;

/** The longest side libvips takes, whatever the cap. */
constexpr std::uint64_t LargestSide = 10'000'000;

/**
 * The pixel cap a value of IVIEW_MAX_PIXELS asks for: a pixel count ("50000000") or a size ("8000x6000").
 * Unset, zero or unreadable values give the default, so a typo never lifts the cap.
 */
std::uint64_t pixelCapFrom(const char *value);

/** Whether a width x height picture is over the cap. */
bool exceedsPixelCap(std::uint64_t width, std::uint64_t height, std::uint64_t cap);

} // namespace iview
