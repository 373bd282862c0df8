#pragma once

#include <QStringList>
#include <QStringView>
#include <array>

namespace batchconv::design {

/** The 19 target formats of the format list, in list order. */
extern const std::array<const char *, 19> targetFormats;

/** Whether the format at this position of the format list is sent a JPEG quality: only the first. */
constexpr bool sendsQuality(int formatIndex)
{
    return formatIndex == 0;
}

/** The 100 entries of the quality list: " 1", " 2", ... " 100"; entry i stands for quality i + 1. */
QStringList qualityEntries();

/**
 * The JPEG quality to send: the quality list's text when it is a whole number from 1 to 100,
 * otherwise the slider's quality (its position 0 to 99 plus 1).
 */
int qualityToSend(QStringView qualityText, int sliderPosition);

} // namespace batchconv::design
