/*
 * Answers what the window needs to know about target formats and JPEG quality: why a format is not
 * offered, what the quality list holds and which quality is sent. Both quality functions share the
 * bounds 1 and 100, so list and result agree.
 */
#include "design/formats.h"

#include <algorithm>

namespace batchconv::design {

namespace {

constexpr int lowestQuality = 1;
constexpr int highestQuality = 100;

/** The design's formats our converter does not write: no free encoder exists for them. */
constexpr std::array<const char *, 6> unwrittenFormats = {"lwf", "ldf", "ecw", "emf", "fsh", "jpm"};

} // namespace

const std::array<const char *, 22> targetFormats = {"jpg", "gif", "bmp", "tif",  "jp2",  "ico", "ppm", "lwf",
                                                    "pgm", "ldf", "png", "pcx",  "pbm",  "tga", "ecw", "emf",
                                                    "fsh", "jpm", "raw", "webp", "avif", "jxl"};

QString unwrittenFormatReason(int formatIndex)
{
    if (formatIndex < 0 || formatIndex >= int(targetFormats.size()))
        return {};
    const QLatin1StringView format(targetFormats[formatIndex]);
    // Wrapped as string views so that the text is compared, not the pointers.
    if (std::none_of(unwrittenFormats.begin(), unwrittenFormats.end(),
                     [&format](const char *unwritten) { return format == QLatin1StringView(unwritten); }))
        return {};
    return QStringLiteral("Not offered: the converter beside batchconv does not write %1 pictures")
        .arg(QString(format).toUpper());
}

QStringList qualityEntries()
{
    QStringList entries;
    entries.reserve(highestQuality);
    for (int quality = lowestQuality; quality <= highestQuality; ++quality)
        entries.append(u' ' + QString::number(quality));
    return entries;
}

int qualityToSend(QStringView qualityText, int sliderPosition)
{
    const QStringView typed = qualityText.trimmed();
    // toInt() alone would also take a sign, so "+50" is turned away here and leaves the choice to
    // the slider.
    const bool digitsOnly =
        !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
    if (digitsOnly) {
        bool ok = false;
        const int quality = typed.toInt(&ok);
        // ok is false when the digits overflow an int; "0" and "101" parse but fall through to the
        // slider as well.
        if (ok && quality >= lowestQuality && quality <= highestQuality)
            return quality;
    }
    // Position 74 gives 75; the clamp turns -1 into 1 and 100 into 100.
    return std::clamp(sliderPosition + 1, lowestQuality, highestQuality);
}

} // namespace batchconv::design
