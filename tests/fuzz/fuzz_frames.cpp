// The frames of animations as the converter lays them onto their canvas for gif, webp and tif: the GIF
// frame decoder with its dispose rules, and the APNG chunk walk, each frame decoded by libpng from the
// PNG of its own that the walk builds, blended and disposed.
#include "base/byteorder.h"
#include "checks/gifblocks.h"
#include "checks/gifframes.h"
#include "readers/apng.h"
#include "readers/gifanimation.h"

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The converter refuses animations over the pixel cap, every frame counted, before composing them; the
// fuzzer keeps to small ones so that a run does not spend its memory on one animation.
constexpr std::uint64_t LargestFuzzedPixels = 1 << 20;

void checkAnimation(const iview::AnimationRead &read)
{
    if (const auto *animation = std::get_if<iview::Animation>(&read)) {
        const std::uint64_t samples =
            std::uint64_t{animation->width} * animation->height * 4 * animation->frames;
        if (animation->frames == 0 || animation->delays.size() != animation->frames ||
            animation->samples.size() != samples * (animation->sixteenBits ? 2 : 1))
            std::abort();
    } else if (std::get<std::string>(read).empty()) {
        std::abort();
    }
}

std::variant<std::vector<std::uint16_t>, std::string>
decodeWithLibpng(const std::vector<unsigned char> &png, std::uint32_t width, std::uint32_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::string(image.message);
    if (image.width != width || image.height != height) {
        png_image_free(&image);
        return std::string("another size");
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        return std::string(image.message);
    return std::vector<std::uint16_t>(rgba.begin(), rgba.end());
}

/** The file with every chunk's CRC made right, so that mutations reach the frames behind the checks. */
std::vector<unsigned char> withCrcsMended(const std::uint8_t *data, std::size_t size)
{
    std::vector<unsigned char> file(data, data + size);
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::size_t length = iview::be32(data + at);
        if (length > size - at - 12)
            break;
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = at + 4; i < at + 8 + length; ++i) {
            crc ^= data[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i)
            file[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace iview;
    if (size >= gif::HeaderLength && data[0] == 'G') {
        const std::uint64_t screen = std::uint64_t{le16(data + 6)} * le16(data + 8);
        const GifFrames frames = gifFrames(data, size, SIZE_MAX);
        if (screen * std::max<std::size_t>(frames.count, 1) <= LargestFuzzedPixels)
            checkAnimation(decodeGifAnimation(data, size, LargestFuzzedPixels));
    }
    if (const auto layout = apngLayout(data, size)) {
        const std::vector<unsigned char> still = withoutAnimation(data, size);
        if (still.size() > size)
            std::abort();
        checkAnimation(decodeApng(data, size, SIZE_MAX, LargestFuzzedPixels, decodeWithLibpng));
        checkAnimation(decodeApng(data, size, 1, LargestFuzzedPixels, decodeWithLibpng));
        const std::vector<unsigned char> mended = withCrcsMended(data, size);
        checkAnimation(
            decodeApng(mended.data(), mended.size(), SIZE_MAX, LargestFuzzedPixels, decodeWithLibpng));
    }
    return 0;
}
