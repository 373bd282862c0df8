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

void handOver(char **)
{
    throw Failure{InternalError, {}, "this build has no companion converter"};
}

int runCompanion(const std::vector<std::string> &)
{
    throw Failure{InternalError, {}, "this build has no companion converter"};
}

} // namespace iview
