/*
 * Finds the picture quality in a settings text by pushing bytes through a chain that stops at the
 * first matching field. LineFeed turns each chunk into lines of UTF-8 and hands them to a
 * QualityScan, which splits a line with fieldsOf and tests each field with matchesQualityPattern.
 * The scan keeps the last field seen, and qualityOf turns that field into a number only after the
 * reading is over. A LineFeed serves one text: take comes first, chunk by chunk in order, and
 * finish once at the end. File errors and exceptions become an empty field, for which savedQuality
 * gives the fallback.
 */
#include "common/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <utility>

namespace iview::settings {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips line breaks, vertical tabs and form feeds too, which isBlank leaves alone: a number may
// stand among any of these, while a field is cut only at spaces and tabs.
std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Each branch puts the top bits in a lead byte and six bits in each byte after it: U+20AC becomes
// E2 82 AC. Surrogates are not screened here, so the caller replaces lone ones with U+FFFD first.
void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

/**
 * Turns the file's bytes, chunk by chunk, into lines of UTF-8 for a scan. UTF-16 is decoded as it comes; what
 * a chunk leaves unfinished (an odd byte, the first half of a surrogate pair) waits for the next one.
 */
class LineFeed
{
public:
    explicit LineFeed(QualityScan &scan) : m_scan(scan) {}

    /** False once the scan needs nothing further. */
    bool take(std::string_view bytes)
    {
        // The mark is looked for in the first chunk alone, so that chunk has to hold all of it.
        // Without a mark the bytes are taken as UTF-8 and passed on unchecked.
        if (!m_started) {
            m_started = true;
            if (bytes.starts_with("\xFF\xFE")) {
                m_utf16 = true;
                bytes.remove_prefix(2);
            } else if (bytes.starts_with("\xEF\xBB\xBF")) {
                bytes.remove_prefix(3);
            }
        }
        if (!m_utf16)
            return takeText(bytes);
        std::string text;
        for (const char byte : bytes) {
            m_pending += byte;
            if (m_pending.size() < 2)
                continue;
            // Low byte first. The casts to unsigned char keep a byte of 0x80 or more from being
            // sign-extended into the other half.
            const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(m_pending[0]) |
                                                        (static_cast<unsigned char>(m_pending[1]) << 8));
            m_pending.clear();
            if (m_highSurrogate) {
                // The exchange empties the slot whatever follows, so a high half is used once at
                // most. D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                const char16_t high = *std::exchange(m_highSurrogate, std::nullopt);
                if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    appendUtf8(text, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
                // The high half had no partner and becomes U+FFFD; the unit just read is still
                // handled below, since it may be a character or start a pair itself.
                appendUtf8(text, 0xFFFD);
            }
            if (unit >= 0xD800 && unit <= 0xDBFF)
                m_highSurrogate = unit;
            else
                appendUtf8(text, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
        return takeText(text);
    }

    /** The file has ended: what it left unfinished is a character of its own, and the last line ends. */
    void finish()
    {
        // An odd byte and a waiting high half together give one U+FFFD, not two.
        if (m_highSurrogate || !m_pending.empty()) {
            std::string text;
            appendUtf8(text, 0xFFFD);
            takeText(text);
        }
        // A text that ends in a line break has no open line here. Taking an empty one would
        // replace the last field read with an empty field.
        if (m_lineOpen)
            m_scan.takeLine(m_line);
    }

private:
    bool takeText(std::string_view text)
    {
        for (const char c : text) {
            // The flag outlives the call, so a CR at the end of one chunk and the LF that starts
            // the next still count as one line end.
            if (std::exchange(m_afterCarriageReturn, false) && c == '\n')
                continue;
            if (c == '\n' || c == '\r') {
                m_afterCarriageReturn = c == '\r';
                m_lineOpen = false;
                if (m_scan.takeLine(m_line))
                    return false;
                m_line.clear();
                continue;
            }
            m_lineOpen = true;
            // Bytes past the limit are dropped but the line goes on to its real end, so its tail
            // is never mistaken for a new line.
            if (m_line.size() < LineLimit)
                m_line += c;
        }
        return true;
    }

    QualityScan &m_scan;
    std::string m_line;
    // Holds at most one byte between calls: the first half of a UTF-16 unit.
    std::string m_pending;
    std::optional<char16_t> m_highSurrogate;
    bool m_started = false;
    bool m_utf16 = false;
    // Set by any character of a line, even one dropped at the limit.
    bool m_lineOpen = false;
    bool m_afterCarriageReturn = false;
};

} // namespace

// Each pass adds one field and then steps over a comma. A comma at the very end leads to one more
// pass with nothing left, so "a," gives "a" and an empty field.
std::vector<std::string> fieldsOf(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i < n && line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line, commas included.
            const std::size_t stop = close == std::string_view::npos ? n : close;
            fields.emplace_back(line.substr(i + 1, stop - i - 1));
            i = close == std::string_view::npos ? n : close + 1;
            // Text between the closing quote and the comma is dropped: "a"x,b gives a and b.
            while (i < n && line[i] != ',')
                ++i;
        } else {
            const std::size_t stop = std::min(line.find(',', i), n);
            std::string_view raw = line.substr(i, stop - i);
            while (!raw.empty() && isBlank(raw.back()))
                raw.remove_suffix(1);
            fields.emplace_back(raw);
            i = stop;
        }
        if (i >= n)
            return fields;
        ++i; // the comma
    }
}

bool matchesQualityPattern(std::string_view field)
{
    // Only A to Z are lowered, so the result does not depend on the locale and the bytes of UTF-8
    // characters stay as they are.
    std::string lower(field);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower.empty() || lower.back() < '0' || lower.back() > '9')
        return false;
    const std::size_t save = lower.find("save");
    if (save == std::string::npos)
        return false;
    // Taking the first place each word occurs leaves the most room for the next, so no match is
    // missed. Searching past the word just found keeps the order. The last character is a digit,
    // so something always follows the "=".
    const std::size_t quality = lower.find("quality", save + 4);
    return quality != std::string::npos && lower.find('=', quality + 7) != std::string::npos;
}

std::optional<int> qualityOf(std::string_view field)
{
    const std::size_t equals = field.rfind('=');
    std::string_view text = trimmed(equals == std::string_view::npos ? field : field.substr(equals + 1));
    // A sign of either kind, as a number is written; from_chars itself takes only the minus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "80%" gives nothing. from_chars also reads "inf" and
    // "nan", which the last test turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    // Has to come before the conversion, as a double too large for int has no defined result
    // there. After it the value lies between 0 and 100, and the clamp only lifts what rounds to 0:
    // 0.4 gives 1, 84.5 gives 84.
    if (value >= 100 || value <= 0)
        return 100;
    const int rounded = static_cast<int>(std::nearbyint(value)); // the default mode rounds half to even
    return std::clamp(rounded, 1, 100);
}

bool QualityScan::takeLine(std::string_view line)
{
    // Lines that come after a match must not overwrite the field, which lets finish be called even
    // when take has returned false.
    if (m_matched)
        return true;
    // Every line yields at least one field, so a blank line without a match before it leaves an
    // empty field as the last one.
    for (std::string &field : fieldsOf(line)) {
        m_field = std::move(field);
        if (matchesQualityPattern(m_field))
            return m_matched = true;
    }
    return false;
}

std::string qualityFieldOfText(std::string_view bytes)
{
    QualityScan scan;
    LineFeed feed(scan);
    if (feed.take(bytes))
        feed.finish();
    return scan.field();
}

std::string qualityFieldOfFile(const std::string &path) noexcept
{
    try {
        // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
        const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (file < 0)
            return {};
        // Closes the descriptor on each way out, an exception from a growing string included.
        const struct Closing
        {
            int file;
            ~Closing() { close(file); }
        } closing{file};
        struct stat info = {};
        // Asks about the descriptor, not the path, so the answer holds for the file that is
        // actually read.
        if (fstat(file, &info) != 0 || !S_ISREG(info.st_mode))
            return {};
        QualityScan scan;
        LineFeed feed(scan);
        std::array<char, 64 * 1024> chunk{};
        for (;;) {
            const ssize_t got = read(file, chunk.data(), chunk.size());
            if (got < 0 && errno == EINTR)
                continue;
            // A read that fails ends the file where it stopped, as the end of the file would.
            if (got <= 0 || !feed.take(std::string_view(chunk.data(), static_cast<std::size_t>(got))))
                break;
        }
        feed.finish();
        return scan.field();
    } catch (...) {
        return {};
    }
}

int savedQuality(const std::string &path) noexcept
{
    return qualityOf(qualityFieldOfFile(path)).value_or(FallbackQuality);
}

} // namespace iview::settings
