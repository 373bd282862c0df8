#pragma once

#include <optional>
#include <string_view>

namespace iview {

/** The JPEG quality a text of digits names, when it is a whole number from 1 to 100. */
std::optional<int> qualityFrom(std::string_view digits);

} // namespace iview
