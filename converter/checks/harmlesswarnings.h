#pragma once

#include <string_view>

namespace iview {

/** Whether a decoder warning is one that many intact files give, so it says nothing about the pixels. */
bool isHarmlessWarning(std::string_view message);

} // namespace iview
