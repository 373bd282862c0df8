/*
 * Turns requests and replies into runs of length-prefixed fields and back. The encoders append
 * fields in a fixed order, and the decoders take them in that same order through a FieldReader, so
 * a change to one side needs the same change to the other. Decoding keeps no state between calls:
 * while a message is Incomplete, the caller passes the buffer again from its start with more bytes
 * added. Malformed framing is reported as Broken as soon as it can be recognised.
 */
#include "common/servingprotocol.h"

#include <charconv>
#include <limits>

namespace iview::serving {

namespace {

void appendField(std::string &out, std::string_view bytes)
{
    // "png" becomes "3:png," and an empty field "0:,". The length counts bytes, not characters.
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}

/** Reads netstrings off the front of a buffer, keeping how far it got. */
class FieldReader
{
public:
    // Holds a view, not a copy: the buffer must outlive the reader and the fields it hands out.
    explicit FieldReader(std::string_view buffer) : m_buffer(buffer) {}

    /** The next field, or nothing with state() telling whether more bytes may complete it. */
    std::optional<std::string_view> next()
    {
        const std::size_t colon = m_buffer.find(':', m_used);
        // At most 7 digits (FieldLimit), no sign, no leading zero but "0" itself.
        const std::size_t digitsEnd = colon == std::string_view::npos ? m_buffer.size() : colon;
        // Without a colon yet, what has arrived is checked as the start of a length: "12" may
        // still grow, while "1x" fails at once instead of waiting for a colon that may never come.
        const std::string_view digits = m_buffer.substr(m_used, digitsEnd - m_used);
        for (const char c : digits)
            if (c < '0' || c > '9')
                return fail();
        if (digits.size() > 7 || (digits.size() > 1 && digits.front() == '0'))
            return fail();
        if (colon == std::string_view::npos)
            return std::nullopt;
        // A colon with no digits before it is malformed, whereas an empty rest of the buffer was
        // merely incomplete above.
        if (digits.empty())
            return fail();
        std::size_t length = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), length);
        // Seven digits reach 9999999, so the limit of 1048576 still needs its own check.
        if (length > FieldLimit)
            return fail();
        const std::size_t start = colon + 1;
        // One byte more than the length, for the closing comma. The subtraction cannot wrap, as
        // the colon lies inside the buffer and start is at most its size.
        if (m_buffer.size() - start < length + 1)
            return std::nullopt;
        if (m_buffer[start + length] != ',')
            return fail();
        // The position moves only past a complete field, so used() never points into the middle of
        // one.
        m_used = start + length + 1;
        return m_buffer.substr(start, length);
    }

    /** The next field as a whole number up to limit. */
    std::optional<std::size_t> number(std::size_t limit)
    {
        const auto field = next();
        if (!field)
            return std::nullopt;
        std::size_t value = 0;
        const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), value);
        // The whole field must be the number: "12a" stops from_chars early, and "", "007" or a
        // value over limit is refused too.
        if (field->empty() || error != std::errc() || end != field->data() + field->size() || value > limit ||
            (field->size() > 1 && field->front() == '0'))
            return fail<std::size_t>();
        return value;
    }

    bool broken() const { return m_broken; }
    std::size_t used() const { return m_used; }

private:
    template <typename T = std::string_view> std::optional<T> fail()
    {
        // This flag is what separates a lost stream from one that needs more bytes, since next()
        // and number() return nothing in both cases.
        m_broken = true;
        return std::nullopt;
    }

    std::string_view m_buffer;
    std::size_t m_used = 0;
    bool m_broken = false;
};

constexpr std::string_view SafeOutputOption = "safe-output";
constexpr std::string_view ReadBackOption = "read-back";

std::string_view optionOf(OutputCare care)
{
    switch (care) {
    case OutputCare::Safe:
        return SafeOutputOption;
    case OutputCare::ReadBack:
        return ReadBackOption;
    case OutputCare::Plain:
        break;
    }
    return {};
}

// The inverse of optionOf: an empty field means Plain. An unknown word gives nothing, which
// decodeRequest treats as Broken rather than falling back to less care.
std::optional<OutputCare> careOf(std::string_view option)
{
    if (option.empty())
        return OutputCare::Plain;
    if (option == SafeOutputOption)
        return OutputCare::Safe;
    if (option == ReadBackOption)
        return OutputCare::ReadBack;
    return std::nullopt;
}

Decoded stopped(const FieldReader &reader)
{
    return reader.broken() ? Decoded::Broken : Decoded::Incomplete;
}

/** A request that is not complete: broken once it has grown past the limit of a whole one. */
Decoded stoppedRequest(const FieldReader &reader, std::string_view buffer)
{
    return reader.broken() || buffer.size() > RequestLimit ? Decoded::Broken : Decoded::Incomplete;
}

} // namespace

std::string marker()
{
    // Both halves are copied into strings before they are joined, so this expression needs no
    // joined literal.
    return std::string(MarkerHead) + std::string(MarkerTail);
}

std::string encodeRequest(const Request &request)
{
    std::string out;
    appendField(out, request.workingFolder);
    appendField(out, optionOf(request.care));
    appendField(out, std::to_string(request.arguments.size()));
    for (const std::string &argument : request.arguments)
        appendField(out, argument);
    return out;
}

std::string encodeReply(const Reply &reply)
{
    std::string out;
    appendField(out, std::to_string(reply.status));
    appendField(out, reply.errorOutput);
    return out;
}

Decoded decodeRequest(std::string_view buffer, Request &request, std::size_t &used)
{
    FieldReader reader(buffer);
    const auto folder = reader.next();
    if (!folder)
        return stoppedRequest(reader, buffer);
    const auto options = reader.next();
    if (!options)
        return stoppedRequest(reader, buffer);
    const std::optional<OutputCare> care = careOf(*options);
    if (!care)
        return Decoded::Broken;
    const auto count = reader.number(ArgumentLimit);
    if (!count)
        return stoppedRequest(reader, buffer);
    std::vector<std::string> arguments;
    // The count was checked against ArgumentLimit, and each pass consumes a field or returns, so a
    // large count cannot loop beyond the bytes present.
    while (arguments.size() < *count) {
        const auto argument = reader.next();
        if (!argument)
            return stoppedRequest(reader, buffer);
        arguments.emplace_back(*argument);
    }
    // Covers a request that arrived whole yet is too long; stoppedRequest sees just the unfinished
    // ones.
    if (reader.used() > RequestLimit)
        return Decoded::Broken;
    // The fields are copied out of the buffer only now, so an early return leaves the caller's
    // request and used untouched.
    request.workingFolder = std::string(*folder);
    request.care = *care;
    request.arguments = std::move(arguments);
    used = reader.used();
    return Decoded::Complete;
}

Decoded decodeReply(std::string_view buffer, Reply &reply, std::size_t &used)
{
    FieldReader reader(buffer);
    // Bounded by the largest int, so the cast below cannot overflow.
    const auto status = reader.number(std::numeric_limits<int>::max());
    if (!status)
        return stopped(reader);
    const auto errorOutput = reader.next();
    if (!errorOutput)
        return stopped(reader);
    reply.status = static_cast<int>(*status);
    reply.errorOutput = std::string(*errorOutput);
    used = reader.used();
    return Decoded::Complete;
}

} // namespace iview::serving
