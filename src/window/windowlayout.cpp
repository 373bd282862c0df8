/*
 * Takes a positive start width over the given one and raises, never lowers, the height.
 */
#include "window/windowlayout.h"

#include <algorithm>

namespace batchconv::layout {

QSizeF heldOuterSize(QSizeF outer, double startWidth, double minimumHeight)
{
    return QSizeF(startWidth > 0 ? startWidth : outer.width(), std::max(outer.height(), minimumHeight));
}

} // namespace batchconv::layout
