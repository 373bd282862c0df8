#include "direct/jpegfrompng.h"

namespace iview {

DirectResult jpegFromPng(const DirectSource &)
{
    return std::nullopt;
}

} // namespace iview
