#pragma once

// The one reader of I_view32.ini. The window presets its quality from it and the converter takes the same
// quality when its command line names none, so both read the file by the same rule, here:
// - the file is read field by field, as a comma-separated list (a field ends at a comma or at the end of a
//   line; a line ends at LF, CR LF or CR); the first field that matches "*save*quality*=*#" (lower-cased: it
//   holds "save", later "quality", later "=", and ends in a digit) gives the quality; when none matches, the
//   last field read does;
// - the number after the field's last "=" is rounded half to even; one of 0 or less or 100 or more gives 100,
//   one that rounds to 0 gives 1. A text that is no number gives none, and then FallbackQuality holds.
// Plain C++: the converter has no Qt.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iview::settings {

/** The settings file, beside the programs. */
inline constexpr std::string_view FileName = "I_view32.ini";

/** The quality when the settings file gives none, or is missing. */
inline constexpr int FallbackQuality = 85;

/** A longer line is cut there: a binary or hostile file costs no more memory than this. */
inline constexpr std::size_t LineLimit = 64 * 1024;

/**
 * The fields of one line, read as a comma-separated list: blanks in front of a field are skipped, blanks
 * after it dropped; a field that begins with a double quote runs to the next double quote and is taken
 * without the quotes, commas inside included. An empty line gives one empty field.
 */
std::vector<std::string> fieldsOf(std::string_view line);

/** Whether a field matches the quality pattern (see above). */
bool matchesQualityPattern(std::string_view field);

/** The quality 1 to 100 that a field gives (see above), or nothing when its text is no number. */
std::optional<int> qualityOf(std::string_view field);

/** Follows the lines of a settings text to the field that gives the quality. */
class QualityScan
{
public:
    /** Takes the next line; true once a field has matched, when nothing further needs reading. */
    bool takeLine(std::string_view line);
    /** The field that matched, else the last field read; empty when no line was taken. */
    const std::string &field() const { return m_field; }

private:
    std::string m_field;
    bool m_matched = false;
};

/**
 * The field that gives the quality in a whole settings text: UTF-8, UTF-8 with a byte-order mark, or UTF-16LE
 * with one.
 */
std::string qualityFieldOfText(std::string_view bytes);

/**
 * The same, read from the file at path as far as the field that matches: empty when the file is missing,
 * unreadable or no regular file (a FIFO would block, a device never end). Never throws.
 */
std::string qualityFieldOfFile(const std::string &path) noexcept;

/** The quality the settings file at path gives, or FallbackQuality. */
int savedQuality(const std::string &path) noexcept;

} // namespace iview::settings
