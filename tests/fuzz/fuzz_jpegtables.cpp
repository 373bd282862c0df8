// Huffman tables fitted to a JPEG stream: any bytes are either left alone or rewritten, and a rewritten
// stream is one the rewrite takes again and leaves as it is, since its symbols are the same; the walk that
// reads a JPEG back takes any bytes, and finds every rewritten stream whole.
#include "jpegtables/fittedjpeg.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto whole = iview::wholeSequentialJpeg({data, size});
    const auto fitted = iview::withFittedHuffmanTables({data, size});
    if (!fitted)
        return 0;
    const auto fittedWhole = iview::wholeSequentialJpeg(*fitted);
    if (!whole || !fittedWhole || fittedWhole->width != whole->width || fittedWhole->height != whole->height)
        std::abort();
    const auto again = iview::withFittedHuffmanTables(*fitted);
    if (!again || *again != *fitted)
        std::abort();
    return 0;
}
