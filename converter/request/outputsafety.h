#pragma once

#include "common/outputcare.h"

namespace iview {

/** What is done to DEST before the converter says it is written. */
struct OutputSafety
{
    bool sync = true;      ///< the data and the folder's new name reach the disk
    bool readBack = false; ///< DEST is decoded again, strictly, and must match what was written
};

/**
 * The safety a conversion takes from the two variables' texts (null when unset, see outputcare.h) and whether
 * DEST is SOURCE itself: a caller that says a deletion depends on DEST gets both, or the read-back alone when
 * it syncs DEST itself; one that says nothing does not get the read-back but keeps the sync; a replacement of
 * SOURCE always gets both, whatever the caller says.
 */
OutputSafety outputSafetyFrom(const char *safeOutput, const char *callerSyncs, bool replacesSource);

} // namespace iview
