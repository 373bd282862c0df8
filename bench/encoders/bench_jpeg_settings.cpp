// The JPEG encoder's settings side by side on one 12-megapixel photo-like picture at quality 85: bytes, PSNR,
// SSIM and encode time of each, through the fast converter's own library. It shows what each setting buys
// over the converter's choice (baseline with optimised Huffman tables) and what it costs.
#include "benchpictures.h"

#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using vips::VImage;

namespace {

// The mean squared error is averaged over pixels and bands alike, then set against the peak value
// 255: an error of 6.5 gives 10 * log10(65025 / 6.5), about 40 dB. Equal pictures would divide by
// zero, so they give infinity.
double psnr(const VImage &a, const VImage &b)
{
    const VImage d = (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT));
    const double mse = (d * d).avg();
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

/** The mean structural similarity of the two pictures' luminance, with the usual 11-tap Gaussian window. */
double ssim(const VImage &a, const VImage &b)
{
    const auto luma = [](const VImage &p) {
        return p.colourspace(VIPS_INTERPRETATION_B_W).cast(VIPS_FORMAT_FLOAT);
    };
    const VImage x = luma(a), y = luma(b);
    const auto blur = [](const VImage &p) {
        return p.gaussblur(1.5, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
    };
    const VImage mx = blur(x), my = blur(y);
    // Local variances and covariance, each as the blurred product less the product of the blurred
    // means. In a flat area of value 100 both terms are 10000, so the variance is 0. The products
    // need the float cast made in luma.
    const VImage sxx = blur(x * x) - mx * mx, syy = blur(y * y) - my * my, sxy = blur(x * y) - mx * my;
    // About 6.5 and 58.5: they keep the quotient below defined where a window is black or flat and
    // the other terms are 0.
    const double c1 = std::pow(0.01 * 255, 2), c2 = std::pow(0.03 * 255, 2);
    const VImage map = ((mx * my * 2 + c1) * (sxy * 2 + c2)) / ((mx * mx + my * my + c1) * (sxx + syy + c2));
    return map.avg();
}

// One row of the table. The three flags go straight to the saver's interlace, trellis_quant and
// optimize_scans options; quality and optimised coding are the same for all rows.
struct Setting
{
    const char *name;
    bool progressive, trellis, optimiseScans;
};

} // namespace

int main(int argc, char **argv)
{
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "bench_jpeg_settings: libvips cannot start\n");
        return 1;
    }
    // At least one run, as the code after the loop needs a blob and a time: "0" or text that is no
    // number becomes 1, no argument gives 3.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Rendered to memory before any clock starts, so that the times below hold the encoding and
    // not the making of the picture.
    const VImage picture = batchconv::bench::rippledPhoto(4000, 3000).copy_memory();
    // The converter's own choice must stay first: the loop takes its size as the base for the "vs
    // ours" column.
    const std::vector<Setting> settings = {{"baseline, optimised tables (ours)", false, false, false},
                                           {"progressive", true, false, false},
                                           {"progressive, optimised scans", true, false, true},
                                           {"trellis quantisation", false, true, false},
                                           {"trellis, progressive", true, true, false}};
    std::printf("12 MP photo-like picture, quality 85, 4:2:0; median of %d encodes\n\n", runs);
    std::printf("%-36s %10s %8s %9s %9s %9s\n", "setting", "bytes", "vs ours", "PSNR dB", "SSIM", "ms");
    double ourBytes = 0;
    for (const Setting &setting : settings) {
        std::vector<double> times;
        VipsBlob *blob = nullptr;
        for (int run = 0; run < runs; ++run) {
            // Each encode returns a new blob that is owned here. The one before is released
            // outside the timed part, and the last is kept for measuring.
            if (blob)
                vips_area_unref(VIPS_AREA(blob));
            const auto start = std::chrono::steady_clock::now();
            blob = picture.jpegsave_buffer(VImage::option()
                                               ->set("Q", 85)
                                               ->set("optimize_coding", true)
                                               ->set("interlace", setting.progressive)
                                               ->set("trellis_quant", setting.trellis)
                                               ->set("optimize_scans", setting.optimiseScans));
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        size_t length = 0;
        const void *bytes = vips_blob_get(blob, &length);
        // The decoder reads lazily from the blob's bytes, so the picture is decoded in full here,
        // while the blob is still held.
        const VImage decoded = VImage::new_from_buffer(bytes, length, "").copy_memory();
        // Still 0 only in the first row. With 1,000,000 bytes there, a later 1,100,000 prints as
        // 10.0%.
        if (ourBytes == 0)
            ourBytes = double(length);
        std::printf("%-36s %10zu %7.1f%% %9.3f %9.5f %9.0f\n", setting.name, length,
                    100.0 * (length / ourBytes - 1), psnr(picture, decoded), ssim(picture, decoded),
                    times[times.size() / 2]);
        vips_area_unref(VIPS_AREA(blob));
    }
    return 0;
}
