#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace iview {

/**
 * The colours of a picture as they arrive, row after row, while they fit a GIF's table of 256: each pixel
 * becomes the index of its colour. A pixel with alpha 0 is transparent whatever its colour, and all of them
 * share one entry; any other alpha but 255 has no place in a GIF, so it does not fit.
 */
class PaletteFit
{
public:
    /** bands: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA, 8 bits each. */
    explicit PaletteFit(int bands);

    /** Adds pixels; false from the first one that does not fit, and on every call after it. */
    bool add(std::span<const std::uint8_t> samples);

    const std::vector<std::array<std::uint8_t, 3>> &palette() const { return m_palette; }
    /** The index of the transparent entry, when a pixel was transparent. */
    std::optional<std::uint8_t> transparentIndex() const { return m_transparent; }
    const std::vector<std::uint8_t> &indices() const { return m_indices; }
    bool fits() const { return m_fits; }

    /** Gives the transparent entry a place even when no pixel is transparent; false when the table is full.
     */
    bool reserveTransparent() { return indexOf(0).has_value(); }

private:
    std::optional<std::uint8_t> indexOf(std::uint32_t key);

    int m_bands;
    bool m_fits = true;
    std::vector<std::array<std::uint8_t, 3>> m_palette;
    std::optional<std::uint8_t> m_transparent;
    std::vector<std::uint8_t> m_indices;
    std::array<std::uint32_t, 1024> m_keys{}; // open addressing of opaque colours, whose keys are never 0
    std::array<std::uint8_t, 1024> m_values{};
};

/**
 * A one-frame GIF89a of the fitted colours, exact: the table holds every colour as it is, and no pixel is
 * moved to another. Writes the file's bytes in pieces through out, which returns false when a write failed.
 */
bool writePaletteGif(std::uint32_t width, std::uint32_t height, const PaletteFit &colours,
                     const std::function<bool(std::span<const std::uint8_t>)> &out);

} // namespace iview
