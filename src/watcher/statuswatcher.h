#pragma once

namespace batchconv {

class Form1;

namespace watcher {
class DestinationLookup;
}

/** Connects Timer1's tick to the status watcher. */
void wireStatusWatcher(Form1 &form);

/**
 * One tick of the status watcher: the destination warning in the caption (single-file mode), the
 * quality controls following the format, and the lock-down of a window started without arguments.
 * Every caption, enabled state and label text is written only when it differs.
 */
void runStatusTick(Form1 &form, watcher::DestinationLookup &lookup);

} // namespace batchconv
