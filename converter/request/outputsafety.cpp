#include "request/outputsafety.h"

#include <string_view>

namespace iview {

OutputSafety outputSafetyFrom(const char *variable, bool replacesSource)
{
    if (replacesSource)
        return {true, true};
    if (!variable)
        return {true, false};
    const std::string_view value(variable);
    if (value == "1")
        return {true, true};
    if (value == "0")
        return {false, false};
    return {true, false};
}

} // namespace iview
