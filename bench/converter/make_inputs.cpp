// Makes converter_bench's input pictures in a folder, unless they are there already: a 12-megapixel
// photo-like picture as JPEG, PNG and 24-bit BMP, and a 64 x 48 JPEG.
//
// converter_bench_inputs FOLDER
#include "benchpictures.h"

#include <vips/vips8>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using vips::VImage;

namespace {

// The three large files are checked as one group: if one is missing, all three are written again
// from the same picture, so they show the same content. The 64 x 48 JPEG is checked by itself and
// never causes the large ones to be made again.
void makeInputs(const fs::path &folder)
{
    fs::create_directories(folder);
    const auto missing = [&](const char *name) { return !fs::exists(folder / name); };
    if (missing("photo.jpg") || missing("photo.png") || missing("photo.bmp")) {
        std::printf("Making the 12-megapixel inputs in %s ...\n", folder.c_str());
        std::fflush(stdout);
        // libvips builds pictures lazily. copy_memory computes the pixels once into memory;
        // without it each of the three savers below would run the whole 12-megapixel pipeline
        // again.
        const VImage picture = batchconv::bench::rippledPhoto(4000, 3000).copy_memory();
        picture.jpegsave((folder / "photo.jpg").c_str(), VImage::option()->set("Q", 90));
        picture.pngsave((folder / "photo.png").c_str());
        picture.magicksave((folder / "photo.bmp").c_str(), VImage::option()->set("format", "BMP3"));
    }
    if (missing("tiny.jpg"))
        batchconv::bench::rippledPhoto(64, 48).jpegsave((folder / "tiny.jpg").c_str(),
                                                        VImage::option()->set("Q", 90));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "usage: converter_bench_inputs FOLDER\n");
        return 1;
    }
    try {
        makeInputs(argv[1]);
    } catch (const vips::VError &error) {
        std::fprintf(stderr, "converter_bench_inputs: %s\n", error.what());
        return 1;
    }
    return 0;
}
