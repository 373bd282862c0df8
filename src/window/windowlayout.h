#pragma once

#include <QSizeF>

namespace batchconv::layout {

/**
 * The outer size the window is held at, in twips: the start-up width (none is held while that is
 * still unknown, 0) and at least the minimum height.
 */
QSizeF heldOuterSize(QSizeF outer, double startWidth, double minimumHeight);

} // namespace batchconv::layout
