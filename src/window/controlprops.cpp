#include "window/controlprops.h"

#include "design/contrast.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace batchconv {

namespace {

constexpr const char *twipsProperty = "twipsGeometry";
constexpr const char *twipsPixelsProperty = "twipsGeometryPixels";
constexpr const char *backColorProperty = "BackColor";

QColor fromBgr(std::uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

design::Rgb toRgb(const QColor &color)
{
    return {color.red(), color.green(), color.blue()};
}

QColor fromRgb(design::Rgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

constexpr QPalette::ColorGroup colorGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

/**
 * In every colour group, the text role made readable on the background role it is drawn on and on the other
 * shades given: a style paints a button's face as a gradient toward its light shades.
 */
void makeReadable(QPalette &palette, QPalette::ColorRole text, QPalette::ColorRole background,
                  std::initializer_list<QPalette::ColorRole> shades = {})
{
    for (const QPalette::ColorGroup group : colorGroups) {
        const design::Rgb face = toRgb(palette.color(group, background));
        design::Rgb readable = design::readableOn(toRgb(palette.color(group, text)), face);
        // Only the shades on the face's side of the text: a shade across it would ask for the other extreme.
        for (const QPalette::ColorRole shade : shades) {
            const design::Rgb other = toRgb(palette.color(group, shade));
            if ((design::relativeLuminance(other) > design::relativeLuminance(readable)) ==
                (design::relativeLuminance(face) > design::relativeLuminance(readable)))
                readable = design::readableOn(readable, {face, other});
        }
        palette.setColor(group, text, fromRgb(readable));
    }
}

QRect toPixels(const QWidget *control, const QRectF &twips)
{
    const double perPixel = twipsPerPixel(control);
    return QRect(qRound(twips.x() / perPixel), qRound(twips.y() / perPixel), qRound(twips.width() / perPixel),
                 qRound(twips.height() / perPixel));
}

} // namespace

double twipsPerPixel(const QWidget *widget)
{
    const int dpi = widget->logicalDpiX();
    // At 96 dpi a pixel is 15 twips; 96 also stands in for a dpi that is not positive, so the
    // division stays defined.
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

QRectF twipsGeometry(const QWidget *control)
{
    const QVariant stored = control->property(twipsProperty);
    // At 96 dpi a width of 100 twips becomes 7 pixels, which would convert back to 105; the stored
    // value still answers 100.
    if (stored.isValid() && control->property(twipsPixelsProperty).toRect() == control->geometry())
        return stored.toRectF();
    const double perPixel = twipsPerPixel(control);
    const QRect px = control->geometry();
    return QRectF(px.x() * perPixel, px.y() * perPixel, px.width() * perPixel, px.height() * perPixel);
}

bool setTwipsGeometry(QWidget *control, const QRectF &twips)
{
    if (twips.width() < 0 || twips.height() < 0)
        return false;
    const QRect px = toPixels(control, twips);
    control->setGeometry(px);
    control->setProperty(twipsProperty, twips);
    // Read back from the widget, since its size limits may have changed what was asked for;
    // storing px could then never match.
    control->setProperty(twipsPixelsProperty, control->geometry());
    return true;
}

double widthTwips(const QWidget *control)
{
    return twipsGeometry(control).width();
}

bool setWidthTwips(QWidget *control, double twips)
{
    QRectF geometry = twipsGeometry(control);
    geometry.setWidth(twips);
    return setTwipsGeometry(control, geometry);
}

std::uint32_t backColor(const QWidget *control)
{
    const QVariant stored = control->property(backColorProperty);
    if (stored.isValid())
        return stored.toUInt();
    const QColor c = control->palette().color(QPalette::Base);
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

void setBackColor(QWidget *control, std::uint32_t bgr)
{
    control->setProperty(backColorProperty, bgr);
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, fromBgr(bgr));
    palette.setColor(QPalette::Window, fromBgr(bgr));
    // The text stays readable on the design's colour, whatever the desktop's palette makes it.
    makeReadable(palette, QPalette::Text, QPalette::Base);
    makeReadable(palette, QPalette::WindowText, QPalette::Window);
    control->setPalette(palette);
}

void setForeColor(QWidget *control, std::uint32_t bgr)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, fromBgr(bgr));
    palette.setColor(QPalette::Text, fromBgr(bgr));
    // The design's colour, as far as it can be read on the desktop's background (black on a dark one cannot).
    makeReadable(palette, QPalette::WindowText, QPalette::Window);
    makeReadable(palette, QPalette::Text, QPalette::Base);
    control->setPalette(palette);
}

QPalette readablePalette(QPalette palette)
{
    makeReadable(palette, QPalette::WindowText, QPalette::Window);
    makeReadable(palette, QPalette::Text, QPalette::Base);
    makeReadable(palette, QPalette::ButtonText, QPalette::Button, {QPalette::Midlight, QPalette::Light});
    makeReadable(palette, QPalette::HighlightedText, QPalette::Highlight);
    makeReadable(palette, QPalette::PlaceholderText, QPalette::Base);
    makeReadable(palette, QPalette::ToolTipText, QPalette::ToolTipBase);
    return palette;
}

} // namespace batchconv
