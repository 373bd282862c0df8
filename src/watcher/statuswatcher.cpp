#include "watcher/statuswatcher.h"

#include "window/form1.h"

namespace batchconv {

void wireStatusWatcher(Form1 &)
{
}

} // namespace batchconv
