#pragma once

#include "common/exitstatus.h"

#include <string>

namespace iview {

/** Why a conversion stopped: the exit status, the file concerned and the reason, for one stderr line. */
struct Failure
{
    ExitStatus status;
    std::string file;
    std::string reason;
};

} // namespace iview
