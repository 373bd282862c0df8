#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace iview {

/** The most of I_view32.ini that is read; a real one is a few kilobytes. */
constexpr std::size_t SettingsFileLimit = 64 * 1024;

/**
 * The text of the settings file at path, or nothing when it is missing, unreadable, not a regular file
 * (a FIFO would block, a device never end) or larger than SettingsFileLimit. Never throws.
 */
std::optional<std::string> readSettingsFile(const std::string &path) noexcept;

} // namespace iview
