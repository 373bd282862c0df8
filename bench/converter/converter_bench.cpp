// Times i_view32.exe (the fast build, handing over what it lacks) beside i_view32-full (its companion on
// Debian's libvips, the converter as it was before the fast build), libvips' own CLI, ImageMagick and
// GraphicsMagick on the same conversions and prints them side by side: median wall time and peak resident
// memory of each program, then the fast build's goals.
//
// converter_bench [--runs N] [--inputs FOLDER]
//
// It links no libvips: a child's peak memory counts the pages it had before exec, that is this process's,
// so the pictures are made by converter_bench_inputs.
#include "quietrun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds either a single run, as runOnce fills it, or a command's summary from measure: then the
// time is the median and the peak the highest of the measured runs. When failed is set, the
// numbers are not to be used; cell and ratio check it first.
struct Measurement
{
    double milliseconds = 0;
    long peakKilobytes = 0;
    bool failed = false;
};

// A program in the comparison. Its position in main's list is also its column in the results.
struct Peer
{
    std::string label;
    std::string program; // empty when not installed
};

// One row of the table. The output must be the file that all its commands write, because runOnce
// deletes and checks exactly that file.
struct Case
{
    std::string label;
    std::string input;
    std::string output;
    // Measured runs only; the warm-up comes on top.
    int runs;
    std::vector<std::vector<std::string>> commands; // one per peer, ours first; {} = peer skipped
};

// Returns the first candidate that can be executed, so the order is the preference. A candidate
// starting with a slash is tested as it stands, and a bare name is looked up in each folder of
// PATH before the next candidate is tried.
std::optional<std::string> findProgram(std::initializer_list<const char *> candidates)
{
    for (const char *candidate : candidates) {
        if (candidate[0] == '/') {
            if (access(candidate, X_OK) == 0)
                return candidate;
            continue;
        }
        const char *path = std::getenv("PATH");
        std::string folders = path ? path : "";
        for (std::size_t start = 0; start <= folders.size();) {
            // For the last folder find returns npos, which min cuts to the length; without that,
            // end + 1 would wrap to 0 and the loop would start over. With PATH "/a:/b" the pieces
            // are 0 to 2 and 3 to 5, then start is 6, past the length of 5, and the loop ends.
            const std::size_t end = std::min(folders.find(':', start), folders.size());
            const std::string file = folders.substr(start, end - start) + "/" + candidate;
            if (access(file.c_str(), X_OK) == 0)
                return file;
            start = end + 1;
        }
    }
    return std::nullopt;
}

/** Runs one conversion: wall time and the child's peak resident memory. */
Measurement runOnce(const std::vector<std::string> &command, const fs::path &folder, const fs::path &output)
{
    // An output left by the previous program would otherwise let a run that wrote nothing pass the
    // size check below.
    fs::remove(output);
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int status = bench::runQuietly(command, folder, usage);
    const auto end = std::chrono::steady_clock::now();

    Measurement measurement;
    measurement.milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    // Linux gives ru_maxrss in kilobytes.
    measurement.peakKilobytes = usage.ru_maxrss;
    std::error_code error;
    // A run counts as failed on a nonzero status, an empty output or a missing one. For a missing
    // file file_size returns the largest value, not 0, and sets error, so error has to be tested
    // after the call; the left-to-right order of || ensures that.
    measurement.failed = status != 0 || fs::file_size(output, error) == 0 || error;
    return measurement;
}

/**
 * Each command's median time and highest peak memory over runs, after one unmeasured warm-up run. The
 * commands take turns run by run, so a change in the machine's load falls on all of them alike.
 */
std::vector<Measurement> measure(const std::vector<std::vector<std::string>> &commands,
                                 const fs::path &folder, const fs::path &output, int runs)
{
    std::vector<Measurement> results(commands.size());
    std::vector<std::vector<double>> times(commands.size());
    // The warm-up run. Only its failed flag is kept, so its time and memory do not enter the
    // results. An empty command, which stands for a program that is not installed, is marked as
    // failed without being run.
    for (std::size_t i = 0; i < commands.size(); ++i)
        results[i].failed = commands[i].empty() || runOnce(commands[i], folder, output).failed;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // A single failure takes the command out of all further rounds, and its earlier times
            // are not summarised.
            if (results[i].failed)
                continue;
            const Measurement once = runOnce(commands[i], folder, output);
            results[i].failed = once.failed;
            times[i].push_back(once.milliseconds);
            results[i].peakKilobytes = std::max(results[i].peakKilobytes, once.peakKilobytes);
        }
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (results[i].failed)
            continue;
        std::sort(times[i].begin(), times[i].end());
        // The middle of the sorted times: of 5 runs index 2, the third fastest; of an even number
        // the upper of the two middle ones, so index 10 of 20. This needs at least one measured
        // run, which main ensures by raising --runs to 1 or more.
        results[i].milliseconds = times[i][times[i].size() / 2];
    }
    return results;
}

// The text of one table cell, in whole megabytes or whole milliseconds: a peak of 153600 kilobytes
// becomes 150. A program that is not installed also reads "failed" here; the list printed above
// the table tells the two apart.
std::string cell(const Measurement &measurement, bool memory)
{
    char text[32];
    if (measurement.failed)
        return "failed";
    if (memory)
        std::snprintf(text, sizeof text, "%.0f", measurement.peakKilobytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f", measurement.milliseconds);
    return text;
}

// Our time divided by the peer's, so below 1 we are faster: 300 ms against 400 ms gives 0.75x. A
// dash stands where either side has no usable time, which also prevents a division by zero.
std::string ratio(const Measurement &ours, const Measurement &peer)
{
    if (ours.failed || peer.failed || peer.milliseconds <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ours.milliseconds / peer.milliseconds);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    int largeRuns = 5;
    fs::path inputs = fs::path(BENCH_BINARY_DIR) / "converter-inputs";
    // Options are read in pairs of name and value. A last option without a value is ignored, as is
    // a pair with an unknown name.
    for (int i = 1; i + 1 < argc; i += 2) {
        // atoi gives 0 for text that is not a number, which becomes 1 run here.
        if (std::strcmp(argv[i], "--runs") == 0)
            largeRuns = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--inputs") == 0)
            inputs = argv[i + 1];
    }
    std::printf("Input pictures in %s (made on the first run)\n", inputs.c_str());
    // Flushed so that the message is visible while the pictures are being made, even when the
    // output goes to a pipe.
    std::fflush(stdout);
    rusage ignored{};
    if (bench::runQuietly({BENCH_INPUTS_PROGRAM, fs::absolute(inputs).string()}, ".", ignored) != 0) {
        std::fprintf(stderr, "converter_bench_inputs could not make the pictures in %s\n", inputs.c_str());
        return 1;
    }

    // The real ImageMagick binary: a wrapper of the same name may stand earlier on PATH.
    const std::vector<Peer> peers = {
        {"i_view32", IVIEW_CONVERTER},
        {"full", IVIEW_COMPANION_CONVERTER},
        {"vips", findProgram({"/usr/bin/vips", "vips"}).value_or("")},
        {"IM convert", findProgram({"/usr/bin/convert-im6.q16", "/usr/bin/convert", "convert"}).value_or("")},
        {"gm convert", findProgram({"/usr/bin/gm", "gm"}).value_or("")},
    };
    // The indices follow the order of the list above. The commands built by withPeers, the table's
    // columns and the goals use the same order, so a new peer has to be added in all of these
    // places.
    const auto &ours = peers[0].program;
    const auto &full = peers[1].program;
    const auto &vipsCli = peers[2].program;
    const auto &im = peers[3].program;
    const auto &gm = peers[4].program;
    const auto peerCommand = [](const std::string &program, std::vector<std::string> arguments) {
        // An empty command keeps the peer's place in the list, so the later columns do not shift.
        if (program.empty())
            return std::vector<std::string>();
        arguments.insert(arguments.begin(), program);
        return arguments;
    };

    const fs::path folder = inputs;
    // Ours as a caller runs it, then the companion alone; a peer's command is {} when it is not installed.
    const auto ourCommands = [&](std::vector<std::string> arguments) {
        std::vector<std::vector<std::string>> commands = {peerCommand(ours, arguments),
                                                          peerCommand(full, arguments)};
        return commands;
    };
    // Builds the five commands of a case in the order of peers. The vips and ImageMagick arguments
    // are given separately because each has its own syntax for the same conversion.
    const auto withPeers = [&](std::vector<std::string> arguments, std::vector<std::string> vipsArguments,
                               std::vector<std::string> imArguments) {
        auto commands = ourCommands(std::move(arguments));
        commands.push_back(peerCommand(vipsCli, vipsArguments));
        commands.push_back(peerCommand(im, imArguments));
        // GraphicsMagick takes the same arguments after its subcommand, giving "gm convert
        // photo.jpg out.png". The word is inserted only after the ImageMagick command has been
        // built, which must not contain it.
        imArguments.insert(imArguments.begin(), "convert");
        commands.push_back(peerCommand(gm, imArguments));
        return commands;
    };
    // File names are relative because the commands run in the inputs folder. Quality and
    // compression are spelled out per program to ask for equal work: Q=85 and -quality 85, or the
    // horizontal predictor, which TIFF numbers 2. The goals below pick rows by position, so
    // inserting or moving a case means changing their indices.
    const std::vector<Case> cases = {
        {"12 MP JPEG -> PNG", "photo.jpg", "out.png", largeRuns,
         withPeers({"photo.jpg", "/convert=out.png"}, {"copy", "photo.jpg", "out.png"},
                   {"photo.jpg", "out.png"})},
        {"12 MP PNG -> JPEG q85", "photo.png", "out.jpg", largeRuns,
         withPeers({"photo.png", "/jpgq=85", "/convert=out.jpg"}, {"copy", "photo.png", "out.jpg[Q=85]"},
                   {"photo.png", "-quality", "85", "out.jpg"})},
        {"12 MP JPEG -> TIFF LZW", "photo.jpg", "out.tif", largeRuns,
         withPeers({"photo.jpg", "/convert=out.tif"},
                   {"copy", "photo.jpg", "out.tif[compression=lzw,predictor=horizontal]"},
                   {"photo.jpg", "-compress", "lzw", "-define", "tiff:predictor=2", "out.tif"})},
        {"12 MP BMP -> JPEG q85", "photo.bmp", "out.jpg", largeRuns,
         withPeers({"photo.bmp", "/jpgq=85", "/convert=out.jpg"}, {"copy", "photo.bmp", "out.jpg[Q=85]"},
                   {"photo.bmp", "-quality", "85", "out.jpg"})},
        {"12 MP JPEG -> BMP", "photo.jpg", "out.bmp", largeRuns,
         withPeers({"photo.jpg", "/convert=out.bmp"}, {"copy", "photo.jpg", "out.bmp"},
                   {"photo.jpg", "BMP3:out.bmp"})},
        {"64x48 JPEG -> PNG", "tiny.jpg", "tiny.png", largeRuns * 4,
         withPeers({"tiny.jpg", "/convert=tiny.png"}, {"copy", "tiny.jpg", "tiny.png"},
                   {"tiny.jpg", "tiny.png"})},
    };

    std::printf(
        "\nMedian wall time in ms over %d runs (%d for the small picture), after one warm-up run, the\n"
        "programs taking turns; peak resident memory in MB. Every program writes the same file from\n"
        "the same input.\n",
        largeRuns, largeRuns * 4);
    for (const Peer &peer : peers)
        std::printf("  %-10s %s\n", peer.label.c_str(),
                    peer.program.empty() ? "(not installed)" : peer.program.c_str());
    std::printf("\n%-23s|%9s%9s%9s%9s%9s |%7s%7s%7s |%9s%7s%7s%7s%7s\n", "ms", "i_view32", "full", "vips",
                "IM", "gm", "/full", "/vips", "/IM", "MB ours", "full", "vips", "IM", "gm");
    // Keeps the results of every case for the goals, one row per case and one column per peer.
    std::vector<std::vector<Measurement>> table;
    for (const Case &benchCase : cases) {
        const std::vector<Measurement> results =
            measure(benchCase.commands, folder, folder / benchCase.output, benchCase.runs);
        std::printf("%-23s|%9s%9s%9s%9s%9s |%7s%7s%7s |%9s%7s%7s%7s%7s\n", benchCase.label.c_str(),
                    cell(results[0], false).c_str(), cell(results[1], false).c_str(),
                    cell(results[2], false).c_str(), cell(results[3], false).c_str(),
                    cell(results[4], false).c_str(), ratio(results[0], results[1]).c_str(),
                    ratio(results[0], results[2]).c_str(), ratio(results[0], results[3]).c_str(),
                    cell(results[0], true).c_str(), cell(results[1], true).c_str(),
                    cell(results[2], true).c_str(), cell(results[3], true).c_str(),
                    cell(results[4], true).c_str());
        // Each row appears as soon as its case is done, as a case can take many runs.
        std::fflush(stdout);
        table.push_back(results);
    }

    // The fast build's goals: rows and columns of the table above.
    const auto goal = [&](const char *text, bool met) {
        std::printf("  %-62s %s\n", text, met ? "met" : "MISSED");
    };
    // A goal needs usable times on both sides, so it reads MISSED when the program compared with
    // is not installed or failed.
    const auto ok = [](const Measurement &m) { return !m.failed && m.milliseconds > 0; };
    // Rows 2 and 3, the TIFF and BMP input cases, have no goal.
    const auto &jpegToPng = table[0], &pngToJpeg = table[1], &jpegToBmp = table[4], &tiny = table[5];
    std::printf("\nGoals of the fast build:\n");
    // Column 3 is ImageMagick: when it takes 20 ms, we may take 22 ms.
    goal("64x48 JPEG -> PNG <= 1.1x ImageMagick",
         ok(tiny[0]) && ok(tiny[3]) && tiny[0].milliseconds <= 1.1 * tiny[3].milliseconds);
    goal("12 MP JPEG -> PNG <= 0.75x vips copy",
         ok(jpegToPng[0]) && ok(jpegToPng[2]) &&
             jpegToPng[0].milliseconds <= 0.75 * jpegToPng[2].milliseconds);
    goal("12 MP PNG -> JPEG <= 0.75x vips copy",
         ok(pngToJpeg[0]) && ok(pngToJpeg[2]) &&
             pngToJpeg[0].milliseconds <= 0.75 * pngToJpeg[2].milliseconds);
    // The allowance is a fixed number of milliseconds, not a factor: if the companion alone takes
    // 120 ms, the limit is 130 ms.
    goal("12 MP JPEG -> BMP (handed over) <= 10 ms over the companion alone",
         ok(jpegToBmp[0]) && ok(jpegToBmp[1]) && jpegToBmp[0].milliseconds <= jpegToBmp[1].milliseconds + 10);

    // Removes what the cases wrote and leaves the input pictures for the next run. A new output
    // name among the cases has to be added here; removing a file that does not exist is no error.
    for (const char *name : {"out.png", "out.jpg", "out.tif", "out.bmp", "tiny.png"})
        fs::remove(folder / name);
    // Missed goals and failed peers are only reported; they do not change the exit status.
    return 0;
}
