#pragma once

#include <QStringList>
#include <QStringView>
#include <array>

namespace batchconv::design {

/** The target formats of the format list, in list order: the design's nineteen, then webp, avif and jxl. */
extern const std::array<const char *, 22> targetFormats;

/** Where the modern targets start in the format list, after the design's nineteen. */
inline constexpr int firstModernFormat = 19;

/**
 * Whether the format at this position of the format list is sent a quality: jpg, the first, and the
 * lossy modern targets, which the converter gives the same /jpgq=N as their own quality.
 */
constexpr bool sendsQuality(int formatIndex)
{
    return formatIndex == 0 || (formatIndex >= firstModernFormat && formatIndex < 22);
}

/**
 * Why our own converter cannot write the format at this position of the format list: the design's lwf, ldf,
 * ecw, emf, fsh and jpm, which it refuses; empty for every format it writes. A converter put in its place may
 * write them. The one list of what our converter refuses, as the window sees it.
 */
QString unwrittenFormatReason(int formatIndex);

/** The 100 entries of the quality list: " 1", " 2", ... " 100"; entry i stands for quality i + 1. */
QStringList qualityEntries();

/**
 * The JPEG quality to send: the quality list's text when it is a whole number from 1 to 100,
 * otherwise the slider's quality (its position 0 to 99 plus 1).
 */
int qualityToSend(QStringView qualityText, int sliderPosition);

} // namespace batchconv::design
