#pragma once

#include <QString>
#include <cstdint>

namespace batchconv {

/**
 * The progress bar of a list run, in twips: it grows one step per finished entry and once more at
 * the end of the run, showing its percentage of the design width in a colour that moves on a step.
 */
struct ProgressBar
{
    static constexpr std::uint32_t designColor = 0xFFC0C0; // 0x00BBGGRR: red 192, green 192, blue 255

    /** A bar of designWidth for entryCount entries (a list of none grows as for one). */
    ProgressBar(double designWidth, qsizetype entryCount);

    void advance(); ///< one entry has finished
    void finish();  ///< the run has ended

    double designWidth;
    std::int16_t step; ///< twips per entry, rounded down
    double width = 0;
    std::uint32_t color = designColor;
    QString text;
};

} // namespace batchconv
