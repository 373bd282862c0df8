/*
 * Computes what a run's progress display shows: the moving caption, the percentage texts and the
 * bar's colour. The functions keep no state, so the caller passes in the current caption or colour
 * and stores the result.
 */
#include "conversion/progress.h"

#include <array>
#include <cmath>

namespace batchconv::conversion {

namespace {

constexpr std::uint32_t colorStep = 5;
constexpr std::uint32_t finalColorCap = 0xFFC0FC;

} // namespace

QString nextCaption(const QString &caption)
{
    static const std::array<QString, 4> ring = {
        QStringLiteral("Batch Conversion In progress   "), QStringLiteral("Batch Conversion In progress.  "),
        QStringLiteral("Batch Conversion In progress.. "), QStringLiteral("Batch Conversion In progress...")};
    if (caption == batchCaption)
        return ring[0];
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // The modulo leads from the fourth caption back to the first.
        if (caption == ring[i])
            return ring[(i + 1) % ring.size()];
    }
    return caption;
}

int percentOf(double width, double barWidth)
{
    // Written as a negation so that NaN is caught along with zero and negative widths.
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

std::uint32_t nextBarColor(std::uint32_t color)
{
    // From 0x0000FF the step gives 0x000104: red wraps to 4 and green gains 1.
    return color + colorStep;
}

std::uint32_t finalBarColor(std::uint32_t color)
{
    return color > finalColorCap ? finalColorCap : nextBarColor(color);
}

} // namespace batchconv::conversion
