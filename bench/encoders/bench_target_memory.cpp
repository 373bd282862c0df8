// The peak resident memory of i_view32.exe writing each target from a photo, a photo with alpha and a 1-bit
// fax at 3, 6 and 12 megapixels; the cost of a further megapixel; and the peak that cost gives at the
// largest picture the target takes under the default pixel cap. The WebP, AVIF and JPEG XL encoders hold
// the whole picture, so their part of the cap (converter/formats.cpp) is what bounds them.
//
// bench_target_memory [--inputs FOLDER]
//
// It links no libvips: a child's peak memory counts the pages it had before exec, that is this process's,
// so the pictures are made by target_memory_inputs.
#include "quietrun.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/** Runs a command in folder with its output discarded; the child's peak memory in MB, or -1 on failure. */
double peakMegabytes(const std::vector<std::string> &command, const fs::path &folder)
{
    rusage usage{};
    // The whole picture, whatever the targets' parts of the cap.
    if (bench::runQuietly(command, folder, usage, {{"IVIEW_MAX_PIXELS", "1000000000"}}) != 0)
        return -1;
    return usage.ru_maxrss / 1024.0;
}

struct Target
{
    const char *extension;
    unsigned capShare; // as in converter/formats.cpp
};

} // namespace

int main(int argc, char **argv)
{
    fs::path inputs = fs::path(BENCH_BINARY_DIR) / "target-memory-inputs";
    if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0)
        inputs = argv[2];
    std::printf("Input pictures in %s (made on the first run)\n", inputs.c_str());
    std::fflush(stdout);
    if (peakMegabytes({BENCH_INPUTS_PROGRAM, fs::absolute(inputs).string()}, ".") < 0) {
        std::fprintf(stderr, "target_memory_inputs could not make the pictures in %s\n", inputs.c_str());
        return 1;
    }

    constexpr double DefaultCapMegapixels = 16384.0 * 16384.0 / 1e6;
    constexpr double Budget =
        4096; // MB: what a converter that stays up may hold (BATCHCONV_CONVERTER_MEMORY_MB)
    const std::vector<Target> targets = {{"png", 1}, {"jpg", 1}, {"webp", 4}, {"avif", 5}, {"jxl", 6}};
    std::printf(
        "\nPeak resident memory in MB; MB/MP from 3 to 12 megapixels; the peak at the target's part of\n"
        "the default cap, from that cost (the streaming targets hold rows, not the picture).\n\n");
    std::printf("%-6s %-6s %8s %8s %8s %8s %10s %14s\n", "target", "source", "3 MP", "6 MP", "12 MP", "MB/MP",
                "cap MP", "MB at the cap");
    bool met = true;
    for (const Target &target : targets) {
        for (const char *source : {"photo", "alpha", "fax"}) {
            const char *extension = std::strcmp(source, "photo") == 0   ? "jpg"
                                    : std::strcmp(source, "alpha") == 0 ? "png"
                                                                        : "tif";
            std::vector<double> peaks;
            for (const char *size : {"3mp", "6mp", "12mp"}) {
                const std::string input = std::string(source) + size + "." + extension;
                peaks.push_back(peakMegabytes(
                    {IVIEW_CONVERTER, input, std::string("/convert=out.") + target.extension}, inputs));
            }
            const bool failed = std::any_of(peaks.begin(), peaks.end(), [](double peak) { return peak < 0; });
            const double perMegapixel = (peaks[2] - peaks[0]) / 9.0;
            const double capMegapixels = DefaultCapMegapixels / target.capShare;
            const double atCap = peaks[0] + perMegapixel * (capMegapixels - 3.0);
            const bool bounded = target.capShare == 1 || (!failed && atCap <= Budget);
            met = met && bounded;
            std::printf("%-6s %-6s %8.0f %8.0f %8.0f %8.1f %10.1f %14s\n", target.extension, source, peaks[0],
                        peaks[1], peaks[2], perMegapixel, capMegapixels,
                        target.capShare == 1 ? "-"
                        : failed             ? "FAILED"
                                 : (std::to_string(int(atCap)) + (bounded ? "" : " MISSED")).c_str());
            std::fflush(stdout);
        }
        fs::remove(inputs / (std::string("out.") + target.extension));
    }
    std::printf("\nGoal: webp, avif and jxl within the 4 GB a converter that stays up may hold, at their "
                "part of the\n"
                "default cap: %s\n",
                met ? "met" : "MISSED");
    return 0;
}
