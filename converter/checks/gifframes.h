#pragma once

#include <cstddef>
#include <string>

namespace iview {

/** How the frames of a GIF lie in its file, found by walking its blocks. */
struct GifFrames
{
    std::size_t count = 0;               // the frames the file begins, the damaged one included
    std::size_t firstFrameEnd = 0;       // where the first frame's data ends; 0 when it is damaged or missing
    bool whole = false;                  // every block is complete and the trailer is reached
    bool firstFrameCoversScreen = false; // the first frame lies at 0, 0 with the logical screen's size
    std::string damage;                  // what is wrong in the compressed pixels of a checked frame
};

/**
 * Walks a GIF's blocks. The file up to firstFrameEnd followed by a trailer is a GIF of the first frame alone,
 * so a damaged later frame does not count against a target that holds one frame. The compressed pixels of the
 * first checkedFrames frames are followed code by code for what decoders paint over without a word: a colour
 * index past the frame's colour table, a code the table does not hold yet.
 */
GifFrames gifFrames(const unsigned char *file, std::size_t size, std::size_t checkedFrames);

} // namespace iview
