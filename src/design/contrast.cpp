/*
 * Measures how far two colours stand apart and shifts a text colour until it can be read. Channels
 * are made linear, weighted into a luminance and compared as a ratio, which readableOn() tests on
 * ever stronger blends.
 */
#include "design/contrast.h"

#include <algorithm>
#include <cmath>

namespace batchconv::design {

namespace {

double linear(int channel)
{
    const double value = channel / 255.0;
    // Channels up to 10 (10 / 255 is about 0.039) take the straight segment, 11 and up the power
    // curve.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

int mix(int from, int to, double share)
{
    return int(std::lround(from + (to - from) * share));
}

} // namespace

double relativeLuminance(Rgb color)
{
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrastRatio(Rgb first, Rgb second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Rgb readableOn(Rgb color, Rgb background, double minimum)
{
    return readableOn(color, {background}, minimum);
}

Rgb readableOn(Rgb color, std::initializer_list<Rgb> backgrounds, double minimum)
{
    const auto readsOnEach = [&](Rgb text) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
                           [&](Rgb background) { return contrastRatio(text, background) >= minimum; });
    };
    // An empty list must return here, since the first background is dereferenced below.
    if (backgrounds.size() == 0 || readsOnEach(color))
        return color;
    const Rgb black{0, 0, 0};
    const Rgb white{255, 255, 255};
    const Rgb first = *backgrounds.begin();
    // Only the first background picks the direction, so the others must call for the same one.
    const Rgb extreme = contrastRatio(black, first) >= contrastRatio(white, first) ? black : white;
    // The least share of the extreme that reaches the minimum.
    constexpr int steps = 256;
    // Step 0 is the colour already tested; step 256 would be the extreme itself, returned below
    // untested.
    for (int step = 1; step < steps; ++step) {
        const double share = double(step) / steps;
        const Rgb blend{mix(color.red, extreme.red, share), mix(color.green, extreme.green, share),
                        mix(color.blue, extreme.blue, share)};
        if (readsOnEach(blend))
            return blend;
    }
    return extreme;
}

} // namespace batchconv::design
