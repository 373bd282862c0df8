#pragma once

#include <QRectF>
#include <QString>
#include <cstdint>

class QPalette;
class QWidget;

namespace batchconv {

/** Twips per pixel for this widget's screen (1440 twips to the inch). */
double twipsPerPixel(const QWidget *widget);

/**
 * A control's position and size in twips. The twips last written are kept with the control, so
 * sizes such as the growing progress bar add up exactly instead of collecting rounding errors;
 * when the control has been moved in pixels since, its pixel geometry is converted instead.
 */
QRectF twipsGeometry(const QWidget *control);
double widthTwips(const QWidget *control);
/** These refuse a negative width or height: they return false and leave the control as it was. */
bool setTwipsGeometry(QWidget *control, const QRectF &twips);
bool setWidthTwips(QWidget *control, double twips);

/**
 * Colours as one integer 0x00BBGGRR (low byte red). A control's text stays readable (see readablePalette)
 * on the colour it is given, and its colour is made readable on its background.
 */
std::uint32_t backColor(const QWidget *control);
void setBackColor(QWidget *control, std::uint32_t bgr);
void setForeColor(QWidget *control, std::uint32_t bgr);

/**
 * The palette with every text role readable, at WCAG AA's 4.5:1 or better, on the background role it is drawn
 * on, in every colour group: a greyed (disabled) text stays greyer than an enabled one, as far as it can be
 * read. The desktop's own palette, light or dark, goes in.
 */
QPalette readablePalette(QPalette palette);

} // namespace batchconv
