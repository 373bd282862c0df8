#include "checks/pnmheader.h"

#include "base/wholenumber.h"
#include "checks/pixelcap.h"

namespace iview {

namespace {

constexpr std::uint64_t LargestMaxValue = 65535;

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/** Walks the header's tokens, skipping blanks and comments (`#` to the end of the line). */
class HeaderTokens
{
public:
    HeaderTokens(const unsigned char *data, std::size_t length) : m_data(data), m_length(length) {}

    /** The next token, or nothing when the header runs out first (a token must end before the data). */
    std::optional<std::string_view> next()
    {
        while (m_at < m_length && (isBlank(m_data[m_at]) || m_data[m_at] == '#')) {
            if (m_data[m_at] == '#')
                while (m_at < m_length && m_data[m_at] != '\n' && m_data[m_at] != '\r')
                    ++m_at;
            else
                ++m_at;
        }
        const std::size_t start = m_at;
        while (m_at < m_length && !isBlank(m_data[m_at]) && m_data[m_at] != '#')
            ++m_at;
        if (m_at == start || m_at == m_length)
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char *>(m_data) + start, m_at - start);
    }

    /** Where the samples start: after the one blank that ends the last token. */
    std::size_t sampleStart() const { return m_at + 1; }

private:
    const unsigned char *m_data;
    std::size_t m_length;
    std::size_t m_at = 2;
};

/** A whole number from 1 to largest, or nothing. */
std::optional<std::uint64_t> positive(std::string_view token, std::uint64_t largest)
{
    const auto value = wholeNumber(token, largest);
    return value && *value > 0 ? value : std::nullopt;
}

bool isFloat(char type)
{
    return type == 'F' || type == 'f';
}

bool isBitmap(char type)
{
    return type == '1' || type == '4';
}

PnmHeaderRead malformed(std::string what)
{
    return {std::nullopt, "the PNM header is malformed: " + std::move(what)};
}

} // namespace

PnmHeaderRead readPnmHeader(const unsigned char *data, std::size_t length)
{
    if (length < 3 || data[0] != 'P')
        return malformed("no PNM signature");
    PnmHeader header;
    header.type = static_cast<char>(data[1]);
    if (!(header.type >= '1' && header.type <= '6') && !isFloat(header.type))
        return malformed("unknown type");

    HeaderTokens tokens(data, length);
    const auto width = tokens.next(), height = tokens.next();
    if (!width || !height)
        return {std::nullopt, "the PNM header is incomplete", true};
    const auto side = [](std::string_view token) { return positive(token, LargestSide); };
    if (!side(*width) || !side(*height))
        return malformed("the size " + std::string(*width) + " x " + std::string(*height) +
                         " is not two whole numbers from 1 to " + std::to_string(LargestSide));
    header.width = *side(*width);
    header.height = *side(*height);
    if (!isBitmap(header.type)) {
        // A float file's scale is a real number; libvips reads it, only its presence matters here.
        const auto third = tokens.next();
        if (!third)
            return {std::nullopt, "the PNM header is incomplete", true};
        if (!isFloat(header.type)) {
            const auto maxValue = positive(*third, LargestMaxValue);
            if (!maxValue)
                return malformed("the largest sample value " + std::string(*third) +
                                 " is not a whole number from 1 to 65535");
            header.maxValue = *maxValue;
        }
    }
    header.sampleStart = tokens.sampleStart();
    return {header, {}};
}

std::uint64_t leastSampleBytes(const PnmHeader &header)
{
    const std::uint64_t pixels = header.width * header.height;
    const std::uint64_t bands = header.type == '3' || header.type == '6' || header.type == 'F' ? 3 : 1;
    const std::uint64_t samples = pixels * bands;
    switch (header.type) {
    case '1':
        return samples; // bitmap digits need no separator
    case '2':
    case '3':
        return 2 * samples - 1;
    case '4':
        return (header.width + 7) / 8 * header.height;
    case '5':
    case '6':
        return samples * (header.maxValue > 255 ? 2 : 1);
    default:
        return samples * 4;
    }
}

} // namespace iview
