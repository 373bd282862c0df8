#pragma once

#include <QString>
#include <optional>

namespace batchconv::watcher {

class DestinationLookup;

/** What the status watcher looks at, read from the window on each tick. */
struct WatcherInputs
{
    bool singleFile = false; ///< the job is one source file, whose destination the caption watches
    QString folder;          ///< single file: the source's folder, with its last separator
    QString fileName;        ///< single file: the source's file name
    QString baseName;        ///< single file: the name to produce, as typed in the status line
    QString extension;
    int formatIndex = 0;
    bool commandLineEmpty = false;
};

/** What the window should show after the tick; it writes only what differs from what it shows. */
struct WatcherView
{
    std::optional<QString> caption; ///< nothing: the caption stays as it is
    bool qualityEnabled = false;    ///< the quality list, its slider and their label
    QString note;                   ///< the note beside the quality controls
    bool lockDown = false;          ///< nothing to convert: leave only the buttons that end the program
};

/**
 * One tick: the destination warning in the caption (single-file mode), the quality controls following
 * the format, and the lock-down of a window started without arguments.
 */
WatcherView watch(const WatcherInputs &inputs, DestinationLookup &lookup);

} // namespace batchconv::watcher
