#include "window/resizehandler.h"

#include "window/form1.h"

namespace batchconv {

void layoutOnResize(Form1 &)
{
}

} // namespace batchconv
