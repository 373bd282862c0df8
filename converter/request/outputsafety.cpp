/*
 * Turns two optional texts and a flag into the sync and read-back choices, testing the replaced
 * source first so that neither text can weaken it.
 */
#include "request/outputsafety.h"

#include <string_view>

namespace iview {

OutputSafety outputSafetyFrom(const char *safeOutput, const char *callerSyncs, bool replacesSource)
{
    if (replacesSource)
        return {true, true};
    if (!safeOutput)
        return {true, false};
    const std::string_view value(safeOutput);
    if (value == "1")
        return {!callerSyncs || std::string_view(callerSyncs) != "1", true};
    if (value == "0")
        return {false, false};
    return {true, false};
}

} // namespace iview
