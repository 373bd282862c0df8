#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace iview {

/** What becomes of a frame's rectangle once the frame has been shown. */
enum class Dispose {
    None,       // it stays as drawn
    Background, // it is cleared to transparent black
    Previous,   // it is put back as it was before the frame
};

/** How a frame's pixels meet the canvas. */
enum class Blend {
    Source, // they replace it, alpha included
    Over,   // they are laid over it by their alpha
};

/** Where a frame lies on the canvas. */
struct FrameArea
{
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

/**
 * Every frame of an animation as its canvas shows it: RGBA samples of 8 or 16 bits (16-bit ones in the
 * machine's byte order), the frames one below the other.
 */
struct Animation
{
    std::uint32_t width = 0, height = 0;
    bool sixteenBits = false;
    bool alpha = false; // some pixel of some frame is not opaque
    std::size_t frames = 0;
    std::vector<unsigned char> samples;
    std::vector<int> delays; // each frame's, in milliseconds
    int loop = 0;            // how often it plays, 0 for ever
};

/** An animation reader's answer: the frames, or why the file does not hold them whole. */
using AnimationRead = std::variant<Animation, std::string>;

/**
 * Lays frames onto a canvas one after the other, as GIF and APNG define it: the canvas starts transparent
 * black, each frame is drawn into its area (the part inside the canvas), the canvas is taken as the frame
 * shown, then the frame is disposed of.
 */
class Composer
{
public:
    Composer(std::uint32_t width, std::uint32_t height, bool sixteenBits);

    /** Shows one frame of area.width x area.height RGBA samples (0 to 255, or to 65535 at 16 bits). */
    void show(const FrameArea &area, std::span<const std::uint16_t> rgba, Blend blend, Dispose dispose,
              int delay);

    Animation finish(int loop) &&;

private:
    void take();

    Animation m_animation;
    std::vector<std::uint16_t> m_canvas;
    std::vector<std::uint16_t> m_saved;
};

} // namespace iview
