#pragma once

#include <QRectF>
#include <array>

class QWidget;

namespace batchconv {

struct Controls;

/** Where a control stands in the design: its design name and its position and size in twips. */
struct DesignPlacement
{
    const char *designName;
    QWidget *(*control)(const Controls &);
    QRectF twips; ///< relative to its parent: the window, or the trash frame for the two options
};

/** Every control of the design but the timer, front to back, with the name the design gives it. */
extern const std::array<DesignPlacement, 18> designPlacements;

/** The window's client area in the design, in twips. */
inline constexpr double designClientWidthTwips = 8715;
inline constexpr double designClientHeightTwips = 1410;

} // namespace batchconv
