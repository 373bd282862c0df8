// i_view32.exe: converts one picture, SOURCE [/jpgq=N] /convert=DEST; or, started with the serve argument by
// a front end that found the marker below, one picture after another (see serve/).
#include "builds/handover.h"
#include "builds/programfolder.h"
#include "checks/pixelcap.h"
#include "checks/reason.h"
#include "common/residentmemory.h"
#include "common/servingprotocol.h"
#include "common/settingsfile.h"
#include "direct/directconversion.h"
#include "failure.h"
#include "formats.h"
#include "pipeline/decoderwarnings.h"
#include "pipeline/output.h"
#include "pipeline/prepare.h"
#include "pipeline/readback.h"
#include "pipeline/save.h"
#include "pipeline/source.h"
#include "pipeline/vipsruntime.h"
#include "request/arguments.h"
#include "request/outputsafety.h"
#include "serve/serveloop.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

// Kept in the executable for the front end, which reads the file to learn that this program speaks the
// protocol instead of running a program that might take any argument for a picture.
[[gnu::used]] constexpr char ServingMarker[] = "\nbatchconv converter protocol 3\n";
static_assert(std::string_view(ServingMarker).starts_with(iview::serving::MarkerHead) &&
              std::string_view(ServingMarker).substr(iview::serving::MarkerHead.size()) ==
                  iview::serving::MarkerTail);

namespace {

using namespace iview;

/** Gives the conversion to the companion: its status; a Failure when it cannot be started. */
using HandOver = std::function<int()>;

/** Prints the failure's one line and gives its status. */
int report(const Failure &failure)
{
    const std::string reason = cappedReason(failure.reason);
    if (failure.file.empty())
        std::fprintf(stderr, "i_view32.exe: %s\n", reason.c_str());
    else
        std::fprintf(stderr, "i_view32.exe: %s: %s\n", failure.file.c_str(), reason.c_str());
    return failure.status;
}

/**
 * The JPEG quality when the command line names none: what I_view32.ini beside the program presets in the
 * window, read by the same reader, else the fallback.
 */
int defaultQuality()
{
    const std::string folder = programFolder();
    return folder.empty() ? settings::FallbackQuality
                          : settings::savedQuality(folder + std::string(settings::FileName));
}

/** The target's name as the user picked it: the extension of DEST. */
std::string extensionOf(const std::string &destination)
{
    const std::string_view name = fileNameOf(destination);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

/** Whether DEST names the file SOURCE names, so that writing DEST replaces the source. */
bool replacesSource(const Request &request)
{
    struct stat source = {};
    struct stat destination = {};
    return stat(request.source.c_str(), &source) == 0 &&
           stat(request.destination.c_str(), &destination) == 0 && source.st_dev == destination.st_dev &&
           source.st_ino == destination.st_ino;
}

int convert(const Request &request, const TargetFormat &format, int quality, const OutputSafety &safety)
{
    const SourceRequest wanted{request.source, pixelCapFrom(std::getenv(PixelCapVariable)),
                               format.holdsFrames};
    forgetDecoderWarnings();
    const auto source = openSource(wanted);
    // From the header, before a pixel is decoded: the encoders that hold the whole picture take a part of the
    // cap.
    const std::uint64_t encoderCap = std::max<std::uint64_t>(1, wanted.pixelCap / format.capShare);
    const auto width = static_cast<std::uint64_t>(source->image.width());
    const auto height = static_cast<std::uint64_t>(source->image.height());
    if (exceedsPixelCap(width, height, encoderCap))
        throw Failure{WriteFailed, request.destination,
                      "the picture is too large for " + std::string(format.extension) + ": " +
                          std::to_string(width) + " x " + std::to_string(height) +
                          " pixels, over its cap of " + std::to_string(encoderCap) + " (1/" +
                          std::to_string(format.capShare) + " of " + PixelCapVariable + ")"};
    TemporaryOutput output(request.destination);
    FileSink sink(output.descriptor());
    WrittenShape shape;
    try {
        const vips::VImage picture = prepareForTarget(source->image, format, output.folder());
        shape = WrittenShape::of(picture);
        const LibraryChatterSilenced quiet;
        savePicture(picture, format, quality, sink);
    } catch (const vips::VError &error) {
        const std::string message = error.what();
        vips_error_clear();
        if (reportsOutOfMemory(message))
            throw Failure{InternalError, request.source, "out of memory"};
        if (sink.error())
            throw Failure{WriteFailed, request.destination,
                          std::string("cannot write: ") + std::strerror(sink.error())};
        // The decoder runs inside the encoder, so ask the source again to tell a corrupt picture from a
        // picture the encoder could not take.
        if (const auto decodeFailure = decodeError(wanted))
            throw Failure{SourceRefused, request.source, *decodeFailure};
        throw Failure{WriteFailed, request.destination,
                      "cannot encode: " + readableReason(message, "the encoder gives no reason")};
    }
    // fail_on=error lets through what the decoders call warnings, and some of those are damaged pixels. The
    // encoder may warn too, at the same time: decoding alone again tells whose warning it was.
    if (const auto warning = damageReported()) {
        if (const auto decodeFailure = decodeError(wanted))
            throw Failure{SourceRefused, request.source, *decodeFailure};
        throw Failure{WriteFailed, request.destination,
                      "the encoder failed: " + readableReason(*warning, "it gives no reason")};
    }
    // Some encoders carry on past a failed write and return as if they had written everything.
    if (sink.error())
        throw Failure{WriteFailed, request.destination,
                      std::string("cannot write: ") + std::strerror(sink.error())};
    if (safety.readBack) {
        if (const auto problem = readBackProblem(output.path(), format, shape, wanted.pixelCap))
            throw Failure{WriteFailed, request.destination, "the written file is not whole: " + *problem};
    }
    output.commit(source->info, safety.sync);
    if (source->uncountedFrames) {
        std::fprintf(stderr, "i_view32.exe: %s: only the still picture of a picture sequence fits %s\n",
                     request.source.c_str(), extensionOf(request.destination).c_str());
        return FirstFrameOnly;
    }
    if (source->frames > 1 && !source->allFrames) {
        std::fprintf(stderr, "i_view32.exe: %s: only the first of %zu frames fits %s\n",
                     request.source.c_str(), source->frames, extensionOf(request.destination).c_str());
        return FirstFrameOnly;
    }
    return Converted;
}

/**
 * Converts the request in this build and gives its status. Why it failed is thrown as a Failure, whatever the
 * library or the system threw.
 */
int convertHere(const char *argv0, const Request &request, const TargetFormat &format, int quality,
                const OutputSafety &safety)
{
    if (!startVips(argv0))
        throw Failure{InternalError,
                      {},
                      "libvips cannot start: " + readableReason(vips_error_buffer(), "it gives no reason")};
    try {
        return convert(request, format, quality, safety);
    } catch (const Failure &) {
        throw;
    } catch (const vips::VError &error) {
        throw Failure{InternalError, request.source, readableReason(error.what(), "libvips failed")};
    } catch (const std::bad_alloc &) {
        throw Failure{InternalError, request.source, "out of memory"};
    } catch (const std::exception &error) {
        throw Failure{InternalError, request.source, error.what()};
    }
}

/** Converts the request in this build or hands it over; why it failed is thrown as a Failure. */
int convertRequest(const char *argv0, const Request &request, const TargetFormat &format,
                   const HandOver &handOver)
{
    // The handover, in both its places: before libvips starts, for what this build has no codec for; and
    // after a failure, when the companion tries again and has the last word, so that a failure reads the same
    // on either build and a picture the single library cannot decode still converts.
    if (!servesHere(request, format))
        return handOver();
    int quality = 0;
    if (format.takesQuality)
        quality = request.quality ? *request.quality : defaultQuality();

    const OutputSafety safety = outputSafetyFrom(std::getenv(SafeOutputVariable),
                                                 std::getenv(CallerSyncsVariable), replacesSource(request));
    if (convertDirectly(request, format, quality, pixelCapFrom(std::getenv(PixelCapVariable)), safety))
        return Converted;
    try {
        return convertHere(argv0, request, format, quality, safety);
    } catch (const Failure &failure) {
        if (!hasCompanion())
            throw;
        try {
            return handOver();
        } catch (const Failure &) {
            throw failure; // the companion cannot start: this build's reason stands
        }
    }
}

/**
 * One conversion from its arguments (the program's name left out): writes its one line to stderr when it
 * fails and gives its status.
 */
int run(const char *argv0, const std::vector<std::string> &arguments, const HandOver &handOver)
{
    const ParsedArguments parsed = parseArguments(arguments);
    if (parsed.help) {
        std::fputs(usageText().c_str(), stdout);
        return Converted;
    }
    if (!parsed.error.empty())
        return report(
            {UsageError, {}, parsed.error + " (usage: i_view32.exe SOURCE [/jpgq=N] /convert=DEST)"});

    const Request &request = parsed.request;
    const TargetChoice target = targetFor(request.destination);
    if (!target.format)
        return report({UnsupportedTarget, request.destination, target.error});
    try {
        return convertRequest(argv0, request, *target.format, handOver);
    } catch (const Failure &failure) {
        return report(failure);
    }
}

/**
 * How far a server's resident memory may grow over what it held after its last trim before freed memory is
 * handed back. Handing every job's memory back made each picture fault its pages in again (a 1920 x 1080
 * screenshot through libvips took a quarter more CPU). Keeping more than this let a server that converted
 * one 12-megapixel photo after another hold 46 MB at its peak, against 33 MB with 8 MiB; small pictures,
 * converted without libvips, pass far below it.
 */
constexpr std::size_t KeptFreeMemory = 8 * 1024 * 1024;

/**
 * Leaves nothing of a served job for the next: no pending error or warning, and no more freed memory held
 * than KeptFreeMemory. libvips caches no operation at all (startVips), so there is no cache to drop
 * (vips_cache_drop_all() is for the process' end: it frees the cache itself).
 */
void forgetJob()
{
    forgetDecoderWarnings();
    // Measured by the resident memory, not by malloc's own count: that walks every free block, which took
    // longer than the trim it was to save.
    static std::size_t afterTrim = 0;
    const std::size_t resident = residentBytes();
    if (resident == 0 || resident > afterTrim + KeptFreeMemory) {
        malloc_trim(0);
        afterTrim = residentBytes();
    }
}

} // namespace

int main(int argc, char **argv)
try {
    // A file-size limit then fails the write with EFBIG, which is reported and cleaned up, instead of
    // killing the process and leaving the temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);

    if (argc == 2 && std::string_view(argv[1]) == serving::ServeArgument) {
        // One malloc arena for every thread: with one for each of libvips' workers, each arena kept freed
        // memory of its own that the trim after a job (forgetJob) could not hand back, and a server that
        // converted one 12-megapixel JPEG after another grew from 13 to 21 MB after its trims, its peak from
        // 32 to 41 MB; with one it stays at 13 MB and peaks at 36, no slower. A caller's
        // MALLOC_ARENA_MAX stands.
        if (!std::getenv("MALLOC_ARENA_MAX"))
            mallopt(M_ARENA_MAX, 1);
        return serving::serve([argv0 = argv[0]](const std::vector<std::string> &arguments) {
            int status = InternalError;
            try {
                status = run(argv0, arguments, [&arguments] { return runCompanion(arguments); });
            } catch (const std::bad_alloc &) {
                std::fputs("i_view32.exe: out of memory\n", stderr);
            } catch (...) {
                std::fputs("i_view32.exe: internal error\n", stderr);
            }
            forgetJob();
            return status;
        });
    }
    // A run of its own replaces itself with the companion, which then has the last word.
    return run(argv[0], std::vector<std::string>(argv + 1, argv + argc), [argv]() -> int { handOver(argv); });
}
// Whatever escaped the handling above: one line and the internal status, never an abort.
catch (const std::bad_alloc &) {
    std::fputs("i_view32.exe: out of memory\n", stderr);
    return InternalError;
} catch (...) {
    std::fputs("i_view32.exe: internal error\n", stderr);
    return InternalError;
}
