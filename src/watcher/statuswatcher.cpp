/*
 * Works out one tick's view from the given inputs and a destination lookup, touching no control
 * itself. The caption stays unset when the job is not a single file, unless the command line is
 * empty.
 */
#include "watcher/statuswatcher.h"

#include "design/formats.h"
#include "design/texts.h"
#include "naming/nameanalysis.h"
#include "watcher/destinationlookup.h"

namespace batchconv::watcher {

WatcherView watch(const WatcherInputs &inputs, DestinationLookup &lookup)
{
    WatcherView view;
    if (inputs.singleFile) {
        const bool exists =
            !lookup.find(naming::destinationPath(inputs.folder, inputs.baseName, inputs.extension)).isEmpty();
        // The warning names the destination as typed, without its folder.
        view.caption = exists ? design::destinationWarning +
                                    naming::destinationPath({}, inputs.baseName, inputs.extension)
                              : inputs.folder + inputs.fileName;
    }
    view.qualityEnabled = design::sendsQuality(inputs.formatIndex);
    view.note = view.qualityEnabled ? design::qualityNote : QString();
    // Comes last so that its caption replaces whatever the single-file branch has set.
    if (inputs.commandLineEmpty) {
        view.caption = design::emptyCommandLineCaption;
        view.lockDown = true;
    }
    return view;
}

} // namespace batchconv::watcher
