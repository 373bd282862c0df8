// Makes converter_bench's input pictures in a folder, unless they are there already: a 12-megapixel
// photo-like picture as JPEG, PNG and 24-bit BMP, and a 64 x 48 JPEG.
//
// converter_bench_inputs FOLDER
#include <vips/vips8>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using vips::VImage;

namespace {

VImage photo(int width, int height)
{
    // Gradients, a smooth ripple and mild noise: compresses like a photograph, not like a flat test card.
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

void makeInputs(const fs::path &folder)
{
    fs::create_directories(folder);
    const auto missing = [&](const char *name) { return !fs::exists(folder / name); };
    if (missing("photo.jpg") || missing("photo.png") || missing("photo.bmp")) {
        std::printf("Making the 12-megapixel inputs in %s ...\n", folder.c_str());
        std::fflush(stdout);
        const VImage picture = photo(4000, 3000).copy_memory();
        picture.jpegsave((folder / "photo.jpg").c_str(), VImage::option()->set("Q", 90));
        picture.pngsave((folder / "photo.png").c_str());
        picture.magicksave((folder / "photo.bmp").c_str(), VImage::option()->set("format", "BMP3"));
    }
    if (missing("tiny.jpg"))
        photo(64, 48).jpegsave((folder / "tiny.jpg").c_str(), VImage::option()->set("Q", 90));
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
