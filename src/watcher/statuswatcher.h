#pragma once

namespace batchconv {

class Form1;

/** Connects Timer1's tick to the status watcher. */
void wireStatusWatcher(Form1 &form);

} // namespace batchconv
