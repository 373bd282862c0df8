/*
 * Builds an animation by drawing each frame onto one running canvas and storing a copy of that
 * canvas after each. show clips the frame to the canvas, blends it, has take append the picture to
 * the samples, and only then disposes of the frame, so the next one starts from what disposal
 * left. finish hands the result over and therefore comes last.
 */
#include "readers/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace iview {

namespace {

/** Source over destination with straight alpha, in real numbers: the rule APNG gives. */
void over(const std::uint16_t *source, std::uint16_t *below, double top)
{
    // Leaving here for a transparent source also keeps the division by out below away from zero.
    if (source[3] == 0)
        return;
    if (source[3] == top || below[3] == 0) {
        std::copy_n(source, 4, below);
        return;
    }
    // At 8 bits, a sample of 200 with alpha 51 over an opaque 100 has weights 0.2 and 0.8 and
    // gives 120, still opaque.
    const double alpha = source[3] / top, under = below[3] / top * (1 - alpha), out = alpha + under;
    for (int channel = 0; channel < 3; ++channel)
        below[channel] =
            static_cast<std::uint16_t>(std::lround((source[channel] * alpha + below[channel] * under) / out));
    below[3] = static_cast<std::uint16_t>(std::lround(out * top));
}

} // namespace

Composer::Composer(std::uint32_t width, std::uint32_t height, bool sixteenBits)
    : m_canvas(std::size_t{width} * height * 4)
{
    m_animation.width = width;
    m_animation.height = height;
    m_animation.sixteenBits = sixteenBits;
}

void Composer::show(const FrameArea &area, std::span<const std::uint16_t> rgba, Blend blend, Dispose dispose,
                    int delay)
{
    const std::uint32_t width = m_animation.width, height = m_animation.height;
    // The part of the frame inside the canvas; what lies outside is never seen.
    const std::uint32_t left = std::min(area.left, width), top = std::min(area.top, height);
    // Added in 64 bits, since left plus width can pass 32 bits. A frame at 90 of width 20 on a
    // canvas of 100 stops at 100.
    const std::uint32_t right =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{area.left} + area.width, width));
    const std::uint32_t bottom =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{area.top} + area.height, height));
    const double largest = m_animation.sixteenBits ? 65535.0 : 255.0;
    // Must be saved before the drawing below changes the canvas.
    if (dispose == Dispose::Previous)
        m_saved = m_canvas;
    for (std::uint32_t y = top; y < bottom; ++y)
        for (std::uint32_t x = left; x < right; ++x) {
            // Counted from the frame's own corner with its full width as stride, so clipping
            // doesn't shift the picture.
            const std::uint16_t *source =
                &rgba[(std::size_t{y - area.top} * area.width + (x - area.left)) * 4];
            std::uint16_t *target = &m_canvas[(std::size_t{y} * width + x) * 4];
            if (blend == Blend::Over)
                over(source, target, largest);
            else
                std::copy_n(source, 4, target);
        }
    // Taken before disposal, which shapes only what the next frame is drawn on.
    take();
    m_animation.delays.push_back(delay);
    if (dispose == Dispose::Previous) {
        m_canvas.swap(m_saved);
    } else if (dispose == Dispose::Background) {
        for (std::uint32_t y = top; y < bottom && left < right; ++y)
            std::fill_n(m_canvas.data() + (std::size_t{y} * width + left) * 4, std::size_t{right - left} * 4,
                        0);
    }
}

void Composer::take()
{
    const std::uint16_t opaque = m_animation.sixteenBits ? 65535 : 255;
    // Once one sample is found not opaque the flag stays set and later frames are not scanned.
    for (std::size_t at = 3; at < m_canvas.size() && !m_animation.alpha; at += 4)
        m_animation.alpha = m_canvas[at] != opaque;
    std::vector<unsigned char> &samples = m_animation.samples;
    const std::size_t at = samples.size();
    if (m_animation.sixteenBits) {
        samples.resize(at + m_canvas.size() * 2);
        std::memcpy(samples.data() + at, m_canvas.data(), m_canvas.size() * 2);
    } else {
        samples.resize(at + m_canvas.size());
        std::transform(m_canvas.begin(), m_canvas.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                       [](std::uint16_t sample) { return static_cast<unsigned char>(sample); });
    }
    ++m_animation.frames;
}

Animation Composer::finish(int loop) &&
{
    m_animation.loop = loop;
    return std::move(m_animation);
}

} // namespace iview
