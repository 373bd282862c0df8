#pragma once

// The photo-like pictures the benchmarks make for themselves. Header-only, so that a benchmark links it
// with whichever libvips it measures (Debian's, or the fast converter's own).
#include <vips/vips8>

#include <algorithm>

namespace batchconv::bench {

/** Gradients, a smooth ripple and mild noise: compresses like a photograph, not like a flat test card. */
inline vips::VImage rippledPhoto(int width, int height)
{
    using vips::VImage;
    const VImage xy = VImage::xyz(width, height);
    const VImage ripple = ((xy[0] * 0.013).sin() + (xy[1] * 0.021).cos()) * 20.0;
    const VImage noise =
        VImage::gaussnoise(width, height, VImage::option()->set("sigma", 6.0)->set("mean", 0.0));
    const VImage red = xy[0] * (200.0 / width) + ripple + noise + 20;
    const VImage green = xy[1] * (200.0 / height) - ripple + noise + 30;
    const VImage blue = (xy[0] + xy[1]) * (120.0 / (width + height)) + ripple * 0.5 + noise + 60;
    return red.bandjoin(green)
        .bandjoin(blue)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

/**
 * Smooth structure with sensor-like grain: large soft shapes from Perlin noise drawn at a quarter of the size
 * and enlarged, with Gaussian grain of grainSigma on top; each seed gives another picture.
 */
inline vips::VImage softShapesPhoto(int width, int height, int seed, double grainSigma)
{
    using vips::VImage;
    constexpr int shapeScale = 4;
    constexpr int shapeCell = 64;
    const int shapesWidth = std::max(16, width / shapeScale);
    const int shapesHeight = std::max(16, height / shapeScale);
    const auto band = [&](int offset) {
        return VImage::perlin(shapesWidth, shapesHeight,
                              VImage::option()->set("cell_size", shapeCell)->set("seed", seed * 3 + offset));
    };
    const VImage shapes = (band(0).bandjoin(band(1)).bandjoin(band(2)) * 100 + 128)
                              .resize(double(width) / shapesWidth,
                                      VImage::option()->set("vscale", double(height) / shapesHeight))
                              .crop(0, 0, width, height);
    const VImage grain = VImage::gaussnoise(
        width, height, VImage::option()->set("sigma", grainSigma)->set("mean", 0.0)->set("seed", seed));
    return (shapes + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace batchconv::bench
