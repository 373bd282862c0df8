#include "watcher/statuswatcher.h"

#include "conversion/commandline.h"
#include "watcher/destination.h"
#include "watcher/destinationlookup.h"

namespace batchconv::watcher {

WatcherView watch(const WatcherInputs &inputs, DestinationLookup &lookup)
{
    WatcherView view;
    if (inputs.singleFile) {
        const bool exists =
            !lookup.find(destinationPattern(inputs.folder, inputs.baseName, inputs.extension)).isEmpty();
        view.caption =
            exists ? destinationWarning(inputs.baseName, inputs.extension) : inputs.folder + inputs.fileName;
    }
    view.qualityEnabled = conversion::sendsQuality(inputs.formatIndex);
    view.note = view.qualityEnabled ? versionNote : QString();
    if (inputs.commandLineEmpty) {
        view.caption = emptyCommandLineCaption;
        view.lockDown = true;
    }
    return view;
}

} // namespace batchconv::watcher
