#pragma once

#include <initializer_list>

namespace batchconv::design {

/** A colour as 8-bit red, green and blue. */
struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Rgb &) const = default;
};

/** The least contrast a text may have against its background: WCAG's AA level for normal text. */
inline constexpr double minimumTextContrast = 4.5;

/** WCAG's relative luminance of an sRGB colour, 0 for black to 1 for white. */
double relativeLuminance(Rgb color);

/** WCAG's contrast ratio of two colours, from 1 (the same) to 21 (black and white), either order. */
double contrastRatio(Rgb first, Rgb second);

/**
 * A text colour readable on background: color itself when it stands out by at least minimum; otherwise the
 * least blend of it toward black or white (whichever stands out more from background) that does. One of the
 * two always reaches 4.5:1, so a greyed text stays greyed, only as far as it can be read.
 */
Rgb readableOn(Rgb color, Rgb background, double minimum = minimumTextContrast);

/**
 * The same on each of several backgrounds, all darker or all lighter than the text should be: the shades a
 * style paints one control with (a button's face and its gradient's lighter end).
 */
Rgb readableOn(Rgb color, std::initializer_list<Rgb> backgrounds, double minimum = minimumTextContrast);

} // namespace batchconv::design
