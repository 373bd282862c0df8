/*
 * Converts between twips and pixels and packs colours, keeping the exact values written as dynamic
 * properties on the widget itself. A geometry write stores the twips beside the pixel rectangle
 * that resulted, and a read uses them only while that rectangle still matches. Width access goes
 * through the same pair.
 */
#include "window/controlprops.h"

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
    // Text fields paint their background with Base, plain widgets with Window, so both are set.
    palette.setColor(QPalette::Base, fromBgr(bgr));
    palette.setColor(QPalette::Window, fromBgr(bgr));
    control->setPalette(palette);
}

void setForeColor(QWidget *control, std::uint32_t bgr)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, fromBgr(bgr));
    palette.setColor(QPalette::Text, fromBgr(bgr));
    control->setPalette(palette);
}

} // namespace batchconv
