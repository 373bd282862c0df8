#include "window/resizehandler.h"

#include "window/controlprops.h"
#include "window/form1.h"
#include "window/windowlayout.h"

#include <QPlainTextEdit>

#include <cmath>

namespace batchconv {

namespace {

QSizeF outerSize(const Form1 &form)
{
    return QSizeF(form.outerWidthTwips(), form.outerHeightTwips());
}

/** Whether two lengths in twips come to the same pixels on the window's screen. */
bool samePixels(const Form1 &form, double a, double b)
{
    return std::abs(a - b) < twipsPerPixel(&form) / 2;
}

} // namespace

void layoutOnResize(Form1 &form)
{
    // A minimised or maximised window keeps the size the window system gives it: resizing it
    // would restore it.
    if (!(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // Each write raises this handler again, nested; every step reads the size afresh.
        const double width = layout::heldOuterSize(outerSize(form), form.state.StartWidth).width();
        if (!samePixels(form, width, form.outerWidthTwips()))
            form.setOuterWidthTwips(width);
        const double height = layout::heldOuterSize(outerSize(form), form.state.StartWidth).height();
        if (!samePixels(form, height, form.outerHeightTwips()))
            form.setOuterHeightTwips(height);
    }
    // A negative size is refused and the list keeps the size it had.
    const QSizeF list = layout::fileListSize(outerSize(form));
    setWidthTwips(form.Text3, list.width());
    setHeightTwips(form.Text3, list.height());
}

} // namespace batchconv
