// A build that serves every conversion itself.
#include "builds/handover.h"

namespace iview {

bool hasCompanion()
{
    return false;
}

bool servesHere(const Request &, const TargetFormat &)
{
    return true;
}

Failure handOver(char **)
{
    return Failure{InternalError, {}, "this build has no companion converter"};
}

std::variant<int, Failure> runCompanion(const std::vector<std::string> &)
{
    return Failure{InternalError, {}, "this build has no companion converter"};
}

} // namespace iview
