#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

// How a list run shows its progress: the moving caption in the status line, and the bar that grows one step
// per finished entry.
namespace batchconv::design {

/** The caption one step further along the moving ring; a text outside the ring stays as it is. */
QString nextCaption(const QString &caption);

/** The whole percentage (rounded down) that width is of barWidth; 0 when there is no bar. */
int percentOf(double width, double barWidth);

/** The percentage as the bar shows it during a run: a space, the digits, "%". */
QString percentText(int percent);

/** The percentage as the bar shows it at the end of a run: "100%" when above 100. */
QString finalPercentText(int percent);

/** The bar's back colour (0x00BBGGRR) after one more entry: red raised by 5, carrying into green. */
std::uint32_t nextBarColor(std::uint32_t color);

/** The bar's back colour at the end of a run: capped at 0xFFC0FC, otherwise one step further. */
std::uint32_t finalBarColor(std::uint32_t color);

/**
 * The progress bar of a list run, in twips: it grows one step per finished entry and once more at
 * the end of the run, showing its percentage of the design width in a colour that moves on a step.
 */
struct ProgressBar
{
    static constexpr std::uint32_t designColor = 0xFFC0C0; // 0x00BBGGRR: red 192, green 192, blue 255

    ProgressBar() = default;
    /** A bar of designWidth for entryCount entries (a list of none grows as for one). */
    ProgressBar(double designWidth, qsizetype entryCount);

    void advance(); ///< one entry has finished
    void finish();  ///< the run has ended
    /** The text the bar shows: its percentage, then "n of N" once a run of N entries has begun. */
    QString shownText() const;

    double designWidth = 0;
    std::int16_t step = 0; ///< twips per entry, rounded down
    double width = 0;
    std::uint32_t color = designColor;
    QString text;
    qsizetype finished = 0; ///< entries finished so far
    qsizetype entries = 0;  ///< entries of the run under way; 0: no count is shown
};

} // namespace batchconv::design
