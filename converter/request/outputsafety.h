#pragma once

namespace iview {

/**
 * Set by a caller whose next step depends on DEST: "1" when it deletes SOURCE or replaces it with DEST, "0"
 * when nothing depends on DEST but the user's look at it. Any other converter ignores it.
 */
inline constexpr const char *SafeOutputVariable = "IVIEW_SAFE_OUTPUT";

/** What is done to DEST before the converter says it is written. */
struct OutputSafety
{
    bool sync = true;      ///< the data and the folder's new name reach the disk
    bool readBack = false; ///< DEST is decoded again, strictly, and must match what was written
};

/**
 * The safety a conversion takes from the variable's text (null when unset) and whether DEST is SOURCE itself:
 * a caller that says a deletion depends on DEST gets both; one that says nothing does not get the read-back
 * but keeps the sync; a replacement of SOURCE always gets both, whatever the caller says.
 */
OutputSafety outputSafetyFrom(const char *variable, bool replacesSource);

} // namespace iview
