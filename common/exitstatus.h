#pragma once

namespace iview {

/** The converter's exit statuses: one per cause, so a caller (the window among them) can tell them apart. */
enum ExitStatus : int {
    Converted = 0,
    InternalError = 1,     // libvips could not start, or something unforeseen
    UsageError = 2,        // the command line is malformed
    UnsupportedTarget = 3, // DEST names a format that is not written
    SourceRefused = 4,     // SOURCE is missing, unreadable, not an allowed picture, too large or corrupt
    WriteFailed = 5,       // DEST could not be written completely
    FirstFrameOnly = 6,    // DEST is written, but holds only the first of the source's frames
};

} // namespace iview
