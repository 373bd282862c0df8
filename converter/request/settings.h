#pragma once

#include <optional>
#include <string_view>

namespace iview {

/** The quality used when the command line has no /jpgq= and I_view32.ini has none either. */
constexpr int FallbackQuality = 85;

/** The JPEG quality a text of digits names, when it is a whole number from 1 to 100. */
std::optional<int> qualityFrom(std::string_view digits);

/** `Save Quality=` under `[JPEG]` in the text of an I_view32.ini, when it is a whole number from 1 to 100. */
std::optional<int> iniSaveQuality(std::string_view iniText);

} // namespace iview
