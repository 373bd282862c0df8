// The serving protocol's decoders: any bytes give a message, a need for more or a broken stream, never a
// read past the buffer; a decoded message encodes back to the very bytes it came from.
#include "common/servingprotocol.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace iview::serving;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    Request request;
    std::size_t used = 0;
    if (decodeRequest(bytes, request, used) == Decoded::Complete &&
        (used > size || encodeRequest(request) != bytes.substr(0, used)))
        std::abort();
    Reply reply;
    used = 0;
    if (decodeReply(bytes, reply, used) == Decoded::Complete &&
        (used > size || encodeReply(reply) != bytes.substr(0, used)))
        std::abort();
    return 0;
}
