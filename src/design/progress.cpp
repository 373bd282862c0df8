/*
 * Works out how a list run's progress looks, one finished entry at a time. The bar accumulates
 * width and colour, and its text is derived from the width. Its caller sets the entry total,
 * advances once per entry and finishes once.
 */
#include "design/progress.h"

#include "design/texts.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace batchconv::design {

namespace {

constexpr std::uint32_t colorStep = 5;
constexpr std::uint32_t finalColorCap = 0xFFC0FC;

} // namespace

QString nextCaption(const QString &caption)
{
    // Matching is exact, so the trailing blanks count; they also keep all four texts equally long.
    static const std::array<QString, 4> ring = {
        QStringLiteral("Batch Conversion In progress   "), QStringLiteral("Batch Conversion In progress.  "),
        QStringLiteral("Batch Conversion In progress.. "), QStringLiteral("Batch Conversion In progress...")};
    if (caption == batchCaption)
        return ring[0];
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (caption == ring[i])
            return ring[(i + 1) % ring.size()];
    }
    return caption;
}

int percentOf(double width, double barWidth)
{
    // The negated test also catches a NaN width.
    if (!(barWidth > 0))
        return 0;
    return static_cast<int>(std::floor(width * 100 / barWidth));
}

QString percentText(int percent)
{
    return u' ' + QString::number(percent) + u'%';
}

QString finalPercentText(int percent)
{
    return percent > 100 ? QStringLiteral("100%") : percentText(percent);
}

// Twelve steps take 0xFFC0C0 to 0xFFC0FC; a thirteenth carries into green as 0xFFC101, which
// finalBarColor() brings back to 0xFFC0FC.
std::uint32_t nextBarColor(std::uint32_t color)
{
    return color + colorStep;
}

std::uint32_t finalBarColor(std::uint32_t color)
{
    return color > finalColorCap ? finalColorCap : nextBarColor(color);
}

// Rounding down can leave the bar short: 1000 twips over 3 entries give a step of 333, so three
// advances reach 999, shown as 99%.
ProgressBar::ProgressBar(double designWidth, qsizetype entryCount)
    : designWidth(designWidth),
      step(static_cast<std::int16_t>(std::floor(designWidth / double(std::max<qsizetype>(entryCount, 1)))))
{
}

void ProgressBar::advance()
{
    width += step;
    text = percentText(percentOf(width, designWidth));
    color = nextBarColor(color);
    ++finished;
}

// The extra step makes up for that rounding and may overshoot: 1332 of 1000 twips is 133%, shown
// as "100%", while the width stays uncapped.
void ProgressBar::finish()
{
    width += step;
    text = finalPercentText(percentOf(width, designWidth));
    color = finalBarColor(color);
}

QString ProgressBar::shownText() const
{
    // The percentage follows the bar's design width, fixed when the list was loaded; the count is the run's.
    if (entries <= 0)
        return text;
    return text + QStringLiteral("  %1 of %2").arg(finished).arg(entries);
}

} // namespace batchconv::design
