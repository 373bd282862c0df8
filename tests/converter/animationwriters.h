#pragma once

// Animations of the tests' own, GIF and APNG, each frame placed, blended and disposed as described, with the
// canvas every frame must show worked out here from the formats' rules.

#include "variantwriters.h"

#include <vector>

namespace iview::test {

/** What happens to a frame's rectangle once it has been shown. */
enum class Dispose {
    None,       // left as it is
    Background, // cleared to transparent
    Previous,   // put back as it was before the frame
};

struct AnimationFrame
{
    int left = 0, top = 0;
    int width = 0, height = 0; // 0: the whole canvas
    Dispose dispose = Dispose::None;
    bool over = false; // APNG: blended over the canvas, else replacing it; a GIF frame always goes over
    int salt = 0;      // picks the frame's pixels: frames of one salt and rectangle are the same
    int delay = 100;   // milliseconds (a GIF keeps tens of them)
    int shade = 0;     // GIF: the colours in a local table of the frame's own, their red this many levels up
};

struct AnimationVariant
{
    int width = 13, height = 7;
    std::vector<AnimationFrame> frames;
    bool defaultIsFirstFrame = true; // APNG: the IDAT picture is the first frame, or a still of its own
    bool partialAlpha = false;       // APNG: alphas between 0 and 255 besides the transparent and opaque
    bool transparentColour = true;   // GIF: one colour of the table is transparent, or none is
    bool sixteenBits = false;        // APNG: 16-bit samples, each 8-bit level times 257
    Damage damage = Damage::None;
};

/** A GIF89a of the frames, looping, with one colour transparent in every frame. */
Written gifAnimation(const AnimationVariant &variant);

/** An APNG (8-bit RGBA) of the frames, looping. */
Written apng(const AnimationVariant &variant);

/** Frames that show the same picture one after another, merged into one that lasts for all of them. */
void mergeRepeatedFrames(std::vector<Pixels> &frames, std::vector<int> &delays);

} // namespace iview::test
