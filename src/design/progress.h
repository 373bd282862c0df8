#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>

// How a list run shows its progress: the moving caption in the status line, and the bar that grows with the
// entries finished.
namespace batchconv::design {

/** The caption one step further along the moving ring; a text outside the ring stays as it is. */
QString nextCaption(const QString &caption);

/** The whole percentage (rounded down) that done is of total; 0 when total is none. */
int percentOf(qsizetype done, qsizetype total);

/** The percentage as the bar shows it during a run: a space, the digits, "%". */
QString percentText(int percent);

/** The bar's back colour (0x00BBGGRR) after one more entry: red raised by 5, carrying into green. */
std::uint32_t nextBarColor(std::uint32_t color);

/** The bar's back colour at the end of a run: capped at 0xFFC0FC, otherwise one step further. */
std::uint32_t finalBarColor(std::uint32_t color);

/**
 * The progress bar of a list run, in twips. Its fill, its percentage and its count all follow the entries
 * finished of the entries in the run, whatever their number; its colour moves on a step per entry. When the
 * run ends it stands full.
 */
struct ProgressBar
{
    static constexpr std::uint32_t designColor = 0xFFC0C0; // 0x00BBGGRR: red 192, green 192, blue 255

    ProgressBar() = default;
    /** An empty bar that fills designWidth when every entry of its run has finished. */
    explicit ProgressBar(double designWidth) : designWidth(designWidth) {}

    void advance(); ///< one entry has finished
    void finish();  ///< the run has ended
    /** The text the bar shows: its percentage, then "n of N" once a run of N entries has begun. */
    QString shownText() const;

    double designWidth = 0;
    double width = 0;
    std::uint32_t color = designColor;
    QString text;
    qsizetype finished = 0; ///< entries finished so far
    qsizetype entries = 0;  ///< entries of the run under way; 0: no count is shown
};

} // namespace batchconv::design
