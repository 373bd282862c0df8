#include "pipeline/decoderwarnings.h"

#include "checks/harmlesswarnings.h"
#include "pipeline/vipsruntime.h"

#include <vips/vips.h>

#include <mutex>
#include <vector>

namespace iview {

namespace {

/** libvips' worker threads log while the main thread reads and clears: every use holds this. */
std::mutex collectedLock;

std::vector<std::string> &collected()
{
    static std::vector<std::string> warnings;
    return warnings;
}

GLogWriterOutput collect(GLogLevelFlags level, const GLogField *fields, gsize count, gpointer)
{
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
        const std::lock_guard lock(collectedLock);
        for (gsize i = 0; i < count; ++i)
            if (std::string_view(fields[i].key) == "MESSAGE" && fields[i].value)
                collected().emplace_back(fields[i].length < 0
                                             ? std::string(static_cast<const char *>(fields[i].value))
                                             : std::string(static_cast<const char *>(fields[i].value),
                                                           static_cast<std::size_t>(fields[i].length)));
    }
    return G_LOG_WRITER_HANDLED;
}

} // namespace

void collectDecoderWarnings()
{
    g_log_set_writer_func(collect, nullptr, nullptr);
}

void forgetDecoderWarnings()
{
    {
        const std::lock_guard lock(collectedLock);
        collected().clear();
    }
    // A served job converted without libvips may come before any that started it.
    if (vipsStarted())
        vips_error_clear();
}

std::optional<std::string> damageReported()
{
    const std::lock_guard lock(collectedLock);
    std::string_view buffer = vips_error_buffer();
    while (!buffer.empty()) {
        const std::size_t end = buffer.find('\n');
        const std::string_view line = buffer.substr(0, end);
        // Only libjpeg's and libtiff's: other lines there are errors libvips met and got over, such as a
        // failed seek. libvips 8.18 gets over a tile libtiff could not read by leaving it black.
        if ((line.starts_with("VipsJpeg: ") || line.starts_with("tiff2vips: ")) && !isHarmlessWarning(line))
            collected().emplace_back(line);
        buffer.remove_prefix(end == std::string_view::npos ? buffer.size() : end + 1);
    }
    std::optional<std::string> damage;
    for (const std::string &warning : collected())
        if (!isHarmlessWarning(warning))
            damage = damage ? *damage + "\n" + warning : warning;
    return damage;
}

} // namespace iview
