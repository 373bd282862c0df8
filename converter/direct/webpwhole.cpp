#include "direct/webpwhole.h"

#include "base/byteorder.h"

#include <webp/decode.h>

#include <cstring>
#include <string_view>

namespace iview {

namespace {

constexpr std::size_t RiffHeader = 12; // "RIFF", the length of what follows, "WEBP"

constexpr std::size_t ChunkHeader = 8; // the chunk's name and the length of its data

/**
 * Whether the chunks after the RIFF header fill the file exactly, each with its length and padding to an even
 * one, and hold one picture: one VP8 or VP8L chunk, the extended header only first. libwebp reads no further
 * than the picture's chunk, so a damaged chunk after it (the EXIF block, say) shows only here.
 */
bool chunksFillTheFile(std::span<const std::uint8_t> webp)
{
    std::size_t at = RiffHeader;
    int pictures = 0;
    while (at < webp.size()) {
        if (webp.size() - at < ChunkHeader)
            return false;
        const std::string_view name(reinterpret_cast<const char *>(webp.data() + at), 4);
        const std::size_t length = le32(webp.data() + at + 4);
        const std::size_t padded = length + (length & 1);
        if (padded > webp.size() - at - ChunkHeader || (name == "VP8X" && at != RiffHeader))
            return false;
        pictures += name == "VP8 " || name == "VP8L";
        at += ChunkHeader + padded;
    }
    return pictures == 1;
}

} // namespace

bool webpDecodesWhole(std::span<const std::uint8_t> webp, int width, int height, bool alpha)
{
    if (webp.size() < RiffHeader || std::memcmp(webp.data(), "RIFF", 4) != 0 ||
        std::memcmp(webp.data() + 8, "WEBP", 4) != 0 ||
        std::size_t(le32(webp.data() + 4)) + 8 != webp.size() || !chunksFillTheFile(webp))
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
