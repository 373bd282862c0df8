// Makes bench_batch's pictures in a folder, unless they are there already: photo-like (soft shapes and
// grain), each one different, JPEG at quality 90, named PREFIX-NNN.jpg. A program of its own, so that
// the benchmark's front end does not carry libvips and what it made.
//
// batch_pictures FOLDER PREFIX COUNT WIDTH HEIGHT
#include "benchpictures.h"

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using vips::VImage;

namespace {

constexpr int jpegQuality = 90;

void makePictures(const fs::path &folder, const std::string &prefix, int count, int width, int height)
{
    fs::create_directories(folder);
    bool announced = false;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "-%03d.jpg", i);
        const fs::path path = folder / (prefix + name);
        if (fs::exists(path))
            continue;
        if (!announced) {
            std::printf("Making %d pictures of %d x %d in %s ...\n", count, width, height, folder.c_str());
            std::fflush(stdout);
            announced = true;
        }
        // Written under another name first, so that an interrupted run leaves no half picture behind.
        const fs::path partial = fs::path(path).concat(".part.jpg");
        batchconv::bench::softShapesPhoto(width, height, i + 1, 6.0)
            .jpegsave(partial.c_str(), VImage::option()->set("Q", jpegQuality));
        fs::rename(partial, path);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6 || VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "usage: batch_pictures FOLDER PREFIX COUNT WIDTH HEIGHT\n");
        return 2;
    }
    try {
        makePictures(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    } catch (const vips::VError &error) {
        std::fprintf(stderr, "batch_pictures: %s\n", error.what());
        return 1;
    } catch (const fs::filesystem_error &error) {
        std::fprintf(stderr, "batch_pictures: %s\n", error.what());
        return 1;
    }
    return 0;
}
