#include "direct/webpwhole.h"

#include "writers/webpchunks.h"

#include <webp/decode.h>

#include <algorithm>

namespace iview {

namespace {

/**
 * Whether the chunks fill the file exactly and hold one picture: one VP8 or VP8L chunk, the extended header
 * only first. libwebp reads no further than the picture's chunk, so a damaged chunk after it (the EXIF block,
 * say) shows only here.
 */
bool chunksFillTheFile(std::span<const std::uint8_t> webp)
{
    const auto chunks = webpChunks(webp);
    if (!chunks)
        return false;
    const auto pictures = std::count_if(chunks->begin(), chunks->end(), [](auto chunk) {
        return isWebpChunk(chunk, "VP8 ") || isWebpChunk(chunk, "VP8L");
    });
    return pictures == 1 && std::none_of(chunks->begin() + 1, chunks->end(),
                                         [](auto chunk) { return isWebpChunk(chunk, "VP8X"); });
}

} // namespace

bool webpDecodesWhole(std::span<const std::uint8_t> webp, int width, int height, bool alpha)
{
    if (!chunksFillTheFile(webp))
        return false;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(webp.data(), webp.size(), &config.input) != VP8_STATUS_OK)
        return false;
    const WebPBitstreamFeatures &features = config.input;
    if (features.has_animation || features.width != width || features.height != height ||
        (alpha && !features.has_alpha))
        return false;
    config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    const bool decoded = WebPDecode(webp.data(), webp.size(), &config) == VP8_STATUS_OK;
    WebPFreeDecBuffer(&config.output);
    return decoded;
}

} // namespace iview
