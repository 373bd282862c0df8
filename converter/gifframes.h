#pragma once

#include <cstddef>

namespace iview {

/** How the frames of a GIF lie in its file, found by walking its blocks. */
struct GifFrames
{
    std::size_t count = 0;         // the frames the file begins, the damaged one included
    std::size_t firstFrameEnd = 0; // where the first frame's data ends; 0 when it is damaged or missing
    bool whole = false;            // every block is complete and the trailer is reached
};

/**
 * Walks a GIF's blocks without decoding them. The file up to firstFrameEnd followed by a trailer is a GIF of
 * the first frame alone, so a damaged later frame does not count against a target that holds one frame.
 */
GifFrames gifFrames(const unsigned char *file, std::size_t size);

} // namespace iview
