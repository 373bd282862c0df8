// The peer benchmark's pictures and its picture measure, kept apart from the benchmark itself so that the
// benchmark's front end does not carry libvips.
//
// peer_pictures make FOLDER PHOTOS MEDIUM   makes whatever is missing in FOLDER:
//     small-png/NNN.png, small-jpg/NNN.jpg   200 pictures of 160 x 120
//     screens/NNN.png                       50 screenshot-like pictures of 1920 x 1080
//     medium-jpg/NNN.jpg                    MEDIUM photo-like pictures of 640 x 480, with EXIF
//     photos-jpg/, photos-png/              PHOTOS photo-like pictures of 12 megapixels each, with EXIF
//     photos-jpeg/NNN.jpeg                  the same JPEGs again, linked, so that a batch to JPEG writes
//     beside them photos-heic/                          as many, up to 12
// peer_pictures psnr A B             prints the PSNR of picture B against picture A, in dB
#include "benchpictures.h"

#include <vips/vips8>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using vips::VImage;

namespace {

/** A photo-like picture with what a camera writes: the savers turn these fields into an EXIF block. */
VImage photo(int width, int height, int seed)
{
    VImage picture = batchconv::bench::softShapesPhoto(width, height, seed, 5.0);
    picture.set("exif-ifd0-Make", "batchconv bench");
    picture.set("exif-ifd0-Model", "synthetic sensor");
    picture.set("exif-ifd2-DateTimeOriginal", "2026:12:16 12:00:00");
    picture.set("orientation", 1);
    return picture;
}

/** A desktop: flat panels, a title bar, and rows of dark strokes standing for text. */
VImage screen(int width, int height, int seed)
{
    VImage picture =
        (VImage::black(width, height, VImage::option()->set("bands", 3)) + std::vector<double>{236, 236, 236})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .copy_memory();
    picture.draw_rect({52.0 + seed % 40, 80, 120}, 0, 0, width, 40, VImage::option()->set("fill", true));
    picture.draw_rect({250, 250, 250}, 80, 80, width - 160, height - 160,
                      VImage::option()->set("fill", true));
    for (int row = 0; row < (height - 200) / 24; ++row)
        for (int word = 0; word < 12; ++word) {
            const int length = 20 + (seed * 7 + row * 13 + word * 29) % 70;
            picture.draw_rect({40, 40, 40}, 100 + word * 140, 100 + row * 24, length, 10,
                              VImage::option()->set("fill", true));
        }
    return picture;
}

void makeSet(const fs::path &folder, const char *extension, int count,
             const std::function<void(const VImage &, const std::string &)> &save,
             const std::function<VImage(int)> &picture)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.%s", i, extension);
        const fs::path path = folder / name;
        if (fs::exists(path))
            continue;
        std::printf("making %s\n", path.c_str());
        std::fflush(stdout);
        // Written under another name first, so that an interrupted run leaves no half picture behind.
        const fs::path partial = folder / (std::string(".part.") + extension);
        save(picture(i + 1), partial.string());
        fs::rename(partial, path);
    }
}

void make(const fs::path &folder, int photos, int medium)
{
    const auto jpeg = [](const VImage &p, const std::string &path) {
        p.jpegsave(path.c_str(), VImage::option()->set("Q", 92));
    };
    const auto png = [](const VImage &p, const std::string &path) { p.pngsave(path.c_str()); };
    const auto heic = [](const VImage &p, const std::string &path) {
        p.heifsave(path.c_str(),
                   VImage::option()->set("Q", 80)->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
    };
    const auto small = [](int seed) { return photo(160, 120, seed); };
    const auto large = [](int seed) { return photo(4000, 3000, seed).copy_memory(); };
    makeSet(folder / "small-png", "png", 200, png, small);
    makeSet(folder / "small-jpg", "jpg", 200, jpeg, small);
    makeSet(folder / "screens", "png", 50, png, [](int seed) { return screen(1920, 1080, seed); });
    makeSet(folder / "medium-jpg", "jpg", medium, jpeg, [](int seed) { return photo(640, 480, seed); });
    makeSet(folder / "photos-jpg", "jpg", photos, jpeg, large);
    fs::create_directories(folder / "photos-jpeg");
    for (const auto &entry : fs::directory_iterator(folder / "photos-jpg")) {
        fs::path link = folder / "photos-jpeg" / entry.path().filename();
        link.replace_extension(".jpeg");
        if (entry.path().extension() == ".jpg" && !fs::exists(link))
            fs::create_hard_link(entry.path(), link);
    }
    makeSet(folder / "photos-png", "png", photos, png, large);
    makeSet(folder / "photos-heic", "heic", std::min(photos, 12), heic, large);
}

double psnr(const std::string &reference, const std::string &other)
{
    const auto load = [](const std::string &path) {
        VImage p =
            VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        p = p.colourspace(VIPS_INTERPRETATION_sRGB);
        return p.has_alpha() ? p.flatten() : p;
    };
    const VImage d = load(reference).cast(VIPS_FORMAT_FLOAT) - load(other).cast(VIPS_FORMAT_FLOAT);
    const double mse = (d * d).avg();
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

int main(int argc, char **argv)
{
    if (VIPS_INIT(argv[0]) != 0)
        return 1;
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "make" && argc == 5) {
            make(argv[2], std::max(1, std::atoi(argv[3])), std::max(1, std::atoi(argv[4])));
            return 0;
        }
        if (command == "psnr" && argc == 4) {
            std::printf("%.3f\n", psnr(argv[2], argv[3]));
            return 0;
        }
    } catch (const vips::VError &error) {
        std::fprintf(stderr, "peer_pictures: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: peer_pictures make FOLDER PHOTOS MEDIUM | peer_pictures psnr A B\n");
    return 2;
}
