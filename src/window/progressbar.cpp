/*
 * Grows a bar by a fixed whole-twip step, then derives text and colour from the new width.
 */
#include "window/progressbar.h"

#include "conversion/progress.h"

#include <algorithm>
#include <cmath>

namespace batchconv {

// Counting zero entries as one avoids dividing by zero; 1000 twips over 3 entries give step 333.
ProgressBar::ProgressBar(double designWidth, qsizetype entryCount)
    : designWidth(designWidth),
      step(static_cast<std::int16_t>(std::floor(designWidth / double(std::max<qsizetype>(entryCount, 1)))))
{
}

void ProgressBar::advance()
{
    width += step;
    text = conversion::percentText(conversion::percentOf(width, designWidth));
    color = conversion::nextBarColor(color);
}

// With that step, 999 becomes 1332, past designWidth.
void ProgressBar::finish()
{
    width += step;
    text = conversion::finalPercentText(conversion::percentOf(width, designWidth));
    color = conversion::finalBarColor(color);
}

} // namespace batchconv
