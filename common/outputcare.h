#pragma once

// What a converter does to DEST before it says DEST is written, as its caller asks for it: through two
// environment variables for a run of its own (any other converter ignores them), through a field of the
// request for a converter that stays up (see servingprotocol.h).

namespace iview {

enum class OutputCare {
    Plain,    ///< nothing depends on DEST but the user's look at it: neither synced nor read back
    ReadBack, ///< a deletion depends on DEST and the caller brings it to the disk: read back, not synced
    Safe,     ///< a deletion or a replacement depends on DEST: synced, data and folder, and read back
};

/**
 * "1" when the caller's next step depends on DEST (it deletes SOURCE, or DEST replaces it), "0" when nothing
 * depends on it; unset, a converter syncs but does not read back.
 */
inline constexpr const char *SafeOutputVariable = "IVIEW_SAFE_OUTPUT";

/**
 * "1" beside IVIEW_SAFE_OUTPUT=1: the caller syncs DEST itself, with other files at once, before it deletes
 * SOURCE; the converter reads DEST back but does not sync it. Never heeded when DEST replaces SOURCE.
 */
inline constexpr const char *CallerSyncsVariable = "IVIEW_CALLER_SYNCS";

/** The value of IVIEW_SAFE_OUTPUT that asks for care. */
inline constexpr const char *safeOutputValue(OutputCare care)
{
    return care == OutputCare::Plain ? "0" : "1";
}

/** The value of IVIEW_CALLER_SYNCS that asks for care. */
inline constexpr const char *callerSyncsValue(OutputCare care)
{
    return care == OutputCare::ReadBack ? "1" : "0";
}

} // namespace iview
