#pragma once

#include <QString>
#include <cstdint>

namespace batchconv::conversion {

/** The list run's caption before it starts. */
inline const QString batchCaption = QStringLiteral("Batch Conversion");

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

} // namespace batchconv::conversion
