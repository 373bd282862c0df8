#pragma once

// The protocol between the front end and a converter that stays up: one request, one reply, each a run of
// netstrings (`<decimal length>:<bytes>,`), so any byte but none of the framing can stand in a file name.
// request: working folder (empty: stay where the server is), what the caller asks of the job's DEST before it
//          is written ("safe-output": synced and read back, "read-back": read back, the caller syncs it;
//          nothing: neither), argument count, then each argument
// reply:   exit status, then what the run would have written to its standard error
// Plain C++ on purpose: the converter has no Qt, and the fuzzer links this alone.

#include "common/outputcare.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iview::serving {

/** The argument that starts a converter as a server; only ever given to a program that carries the marker. */
inline constexpr std::string_view ServeArgument = "--batchconv-serve=1";

/**
 * The bytes a converter that speaks the protocol carries in its executable, so that a caller can tell it from
 * any other program by reading the file, without running it: MarkerHead then MarkerTail. Kept in two halves
 * so that only the converter holds them joined, never the front end that looks for them.
 */
inline constexpr std::string_view MarkerHead = "\nbatchconv converter ";
inline constexpr std::string_view MarkerTail = "protocol 3\n";

/** The marker, joined at run time. */
std::string marker();

/** The longest field either side accepts; a longer one is a broken stream, not a request. */
inline constexpr std::size_t FieldLimit = 1 << 20;
/** The most arguments a request may carry. */
inline constexpr std::size_t ArgumentLimit = 4096;
/**
 * The longest request: far over a working folder and three paths, each at most the system's longest path, and
 * small enough that a stream that never completes one is refused before it costs memory.
 */
inline constexpr std::size_t RequestLimit = 256 * 1024;

struct Request
{
    std::string workingFolder;
    OutputCare care = OutputCare::Plain; ///< what is done to DEST before the job's status says it is written
    std::vector<std::string> arguments;
};

struct Reply
{
    int status = 0;
    std::string errorOutput;
};

/** How far a buffer holds a message. */
enum class Decoded {
    Complete,   ///< one message decoded; `used` bytes of the buffer are its
    Incomplete, ///< the buffer holds the start of one: read on
    Broken,     ///< the buffer cannot start a message: the stream is lost
};

std::string encodeRequest(const Request &request);
std::string encodeReply(const Reply &reply);

/** Decodes the message at the start of buffer; sets used and the message only when Complete. */
Decoded decodeRequest(std::string_view buffer, Request &request, std::size_t &used);
Decoded decodeReply(std::string_view buffer, Reply &reply, std::size_t &used);

} // namespace iview::serving
