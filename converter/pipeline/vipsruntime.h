#pragma once

#include <string>
#include <string_view>

namespace iview {

/**
 * Starts libvips without its plugin modules: loading all of them costs more than a small conversion, and most
 * formats need none. Returns false when libvips cannot start.
 */
bool startVips(const char *argv0);

/** Whether startVips() has started libvips: before it, not one of libvips' functions may be called. */
bool vipsStarted();

/**
 * Loads one libvips plugin module ("magick", "heif") unless it is loaded already or linked into libvips;
 * throws VError on failure.
 */
void requireModule(std::string_view name);

/** Loads a libvips plugin module from its file; false, with the reason in libvips' error buffer, when it
 * cannot. */
bool loadPluginModule(const std::string &path);

/** Whether a libvips or ImageMagick error text says that memory ran out. */
bool reportsOutOfMemory(std::string_view message);

} // namespace iview
