#pragma once

#include <QString>
#include <optional>

namespace batchconv::startup {

/** The converter's settings file beside the program. */
inline const QString settingsFileName = QStringLiteral("I_view32.ini");

/** Whether a settings field, lower-cased, matches "*save*quality*=*#" (# one digit, at the end). */
bool matchesQualityPattern(QStringView field);

/**
 * Reads the settings file field by field and returns the first field that matches the quality
 * pattern, or the last field read when none does; empty when nothing could be read.
 */
QString scanSettingsFile(const QString &path);

/** The quality text of a settings field: what follows its last "=", or the whole field without one. */
QString qualityText(QStringView field);

/**
 * The quality-list index that the field's quality presets: the number after its last "=", rounded
 * half to even; 0 or less and 100 or more preset 100, and a value that rounds to 0 presets 1.
 * Nothing when that text is no number.
 */
std::optional<int> qualityPresetIndex(QStringView field);

} // namespace batchconv::startup
