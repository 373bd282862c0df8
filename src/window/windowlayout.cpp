#include "window/windowlayout.h"

#include <algorithm>

namespace batchconv::layout {

namespace {

// Against the outer size with its frame of 120 wide and 405 high, these put the file list's right
// edge 30 twips beyond the client area and its bottom 15 twips below it, so it fills the area under
// the separator line.
constexpr double fileListWidthMargin = 90;
constexpr double fileListHeightMargin = 1230;

} // namespace

QSizeF heldOuterSize(QSizeF outer, double startWidth)
{
    return QSizeF(startWidth > 0 ? startWidth : outer.width(), std::max(outer.height(), minimumOuterHeight));
}

QSizeF fileListSize(QSizeF outer)
{
    return QSizeF(outer.width() - fileListWidthMargin, outer.height() - fileListHeightMargin);
}

} // namespace batchconv::layout
