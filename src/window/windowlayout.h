#pragma once

#include <QSizeF>

namespace batchconv::layout {

/** The window is never left lower than this outer height, in twips. */
inline constexpr double minimumOuterHeight = 1185;

/**
 * The outer size the window is held at, in twips: the start-up width (none is held while that is
 * still unknown, 0) and at least the minimum height.
 */
QSizeF heldOuterSize(QSizeF outer, double startWidth);

/**
 * The file list's size for the window's outer size, in twips: its right edge 30 twips beyond the
 * client area, its bottom edge 15 twips below. Negative where the window is too small for it.
 */
QSizeF fileListSize(QSizeF outer);

} // namespace batchconv::layout
