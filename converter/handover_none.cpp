// A build that serves every conversion itself.
#include "handover.h"

namespace iview {

std::optional<Failure> handOverWhenNeeded(char **, const Request &, const TargetFormat &)
{
    return std::nullopt;
}

void handOverFailure()
{
}

} // namespace iview
