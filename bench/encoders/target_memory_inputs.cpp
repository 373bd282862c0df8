// Makes bench_target_memory's pictures in a folder, unless they are there already: at 3, 6 and 12 megapixels
// a photo-like JPEG, the same with an alpha ramp as PNG, and a 1-bit fax-like TIFF (CCITT group 4).
//
// target_memory_inputs FOLDER
#include "benchpictures.h"

#include <vips/vips8>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using vips::VImage;

int main(int argc, char **argv)
{
    if (argc != 2 || VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "usage: target_memory_inputs FOLDER\n");
        return 1;
    }
    const fs::path folder = argv[1];
    fs::create_directories(folder);
    for (const auto &[width, height] : {std::pair{2000, 1500}, {3000, 2000}, {4000, 3000}}) {
        const std::string size = std::to_string(width * height / 1000000) + "mp";
        if (fs::exists(folder / ("fax" + size + ".tif")))
            continue;
        const VImage photo = batchconv::bench::rippledPhoto(width, height).copy_memory();
        photo.jpegsave((folder / ("photo" + size + ".jpg")).c_str(), VImage::option()->set("Q", 90));
        const VImage alpha = (VImage::xyz(width, height)[0] * 255.0 / width).cast(VIPS_FORMAT_UCHAR);
        photo.bandjoin(alpha).pngsave((folder / ("alpha" + size + ".png")).c_str(),
                                      VImage::option()->set("compression", 1));
        // Scattered dots and strokes, as a scanned page shows them to the encoder.
        (VImage::gaussnoise(width, height, VImage::option()->set("sigma", 60.0)) > 200)
            .tiffsave((folder / ("fax" + size + ".tif")).c_str(),
                      VImage::option()
                          ->set("bitdepth", 1)
                          ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_CCITTFAX4));
    }
    return 0;
}
