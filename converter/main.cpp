// i_view32.exe: converts one picture, SOURCE [/jpgq=N] /convert=DEST.
#include "arguments.h"
#include "decoderwarnings.h"
#include "failure.h"
#include "formats.h"
#include "handover.h"
#include "output.h"
#include "pixelcap.h"
#include "prepare.h"
#include "programfolder.h"
#include "reason.h"
#include "save.h"
#include "settings.h"
#include "settingsfile.h"
#include "source.h"
#include "vipsruntime.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using namespace iview;

int report(const std::string &file, const std::string &reason, int status)
{
    handOverFailure();
    if (file.empty())
        std::fprintf(stderr, "i_view32.exe: %s\n", reason.c_str());
    else
        std::fprintf(stderr, "i_view32.exe: %s: %s\n", file.c_str(), reason.c_str());
    return status;
}

/** The JPEG quality when the command line names none: I_view32.ini beside the program, else the fallback. */
int defaultQuality()
{
    const std::string folder = programFolder();
    if (folder.empty())
        return FallbackQuality;
    const auto text = readSettingsFile(folder + "I_view32.ini");
    return text ? iniSaveQuality(*text).value_or(FallbackQuality) : FallbackQuality;
}

/** The target's name as the user picked it: the extension of DEST. */
std::string extensionOf(const std::string &destination)
{
    const std::string_view name = fileNameOf(destination);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

int convert(const Request &request, const TargetFormat &format, int quality)
{
    const SourceRequest wanted{request.source, pixelCapFrom(std::getenv(PixelCapVariable)),
                               format.holdsFrames};
    forgetDecoderWarnings();
    const auto source = openSource(wanted);
    TemporaryOutput output(request.destination);
    FileSink sink(output.descriptor());
    try {
        const vips::VImage picture = prepareForTarget(source->image, format, folderOf(request.destination));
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
    output.commit(source->info);
    if (source->frames > 1 && !source->allFrames) {
        std::fprintf(stderr, "i_view32.exe: %s: only the first of %zu frames fits %s\n",
                     request.source.c_str(), source->frames, extensionOf(request.destination).c_str());
        return FirstFrameOnly;
    }
    return Converted;
}

} // namespace

int main(int argc, char **argv)
try {
    // A file-size limit then fails the write with EFBIG, which is reported and cleaned up, instead of
    // killing the process and leaving the temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);

    const ParsedArguments parsed = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(usageText(), stdout);
        return Converted;
    }
    if (!parsed.error.empty())
        return report({}, parsed.error + " (usage: i_view32.exe SOURCE [/jpgq=N] /convert=DEST)", UsageError);

    const Request &request = parsed.request;
    const TargetChoice target = targetFor(request.destination);
    if (!target.format)
        return report(request.destination, target.error, UnsupportedTarget);
    if (const auto failure = handOverWhenNeeded(argv, request, *target.format))
        return report(failure->file, failure->reason, failure->status);
    int quality = 0;
    if (target.format->target == Target::Jpeg)
        quality = request.quality ? *request.quality : defaultQuality();

    if (!startVips(argv[0]))
        return report({},
                      "libvips cannot start: " + readableReason(vips_error_buffer(), "it gives no reason"),
                      InternalError);
    try {
        return convert(request, *target.format, quality);
    } catch (const Failure &failure) {
        return report(failure.file, failure.reason, failure.status);
    } catch (const vips::VError &error) {
        return report(request.source, readableReason(error.what(), "libvips failed"), InternalError);
    } catch (const std::bad_alloc &) {
        return report(request.source, "out of memory", InternalError);
    } catch (const std::exception &error) {
        return report(request.source, error.what(), InternalError);
    }
}
// Whatever escaped the handling above: one line and the internal status, never an abort.
catch (const std::bad_alloc &) {
    std::fputs("i_view32.exe: out of memory\n", stderr);
    return InternalError;
} catch (...) {
    std::fputs("i_view32.exe: internal error\n", stderr);
    return InternalError;
}
