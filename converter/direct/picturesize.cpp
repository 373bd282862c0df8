#include "direct/picturesize.h"

#include "base/byteorder.h"

namespace iview {

namespace {

/** A start-of-frame marker: SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC). */
bool isFrameMarker(std::uint8_t marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<DeclaredSize> pngSize(std::span<const std::uint8_t> head)
{
    // The signature, then IHDR: its length, its type, the width and the height.
    if (head.size() < 24 || be32(&head[8]) != 13 || head[12] != 'I' || head[13] != 'H' || head[14] != 'D' ||
        head[15] != 'R')
        return std::nullopt;
    return DeclaredSize{be32(&head[16]), be32(&head[20])};
}

std::optional<DeclaredSize> jpegSize(std::span<const std::uint8_t> head)
{
    std::size_t at = 2; // past SOI
    while (at + 4 <= head.size()) {
        if (head[at] != 0xff)
            return std::nullopt;
        const std::uint8_t marker = head[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        const std::uint32_t length = be16(&head[at + 2]);
        if (length < 2)
            return std::nullopt;
        if (isFrameMarker(marker)) {
            if (at + 9 > head.size() || length < 7)
                return std::nullopt;
            return DeclaredSize{be16(&head[at + 7]), be16(&head[at + 5])};
        }
        if (marker == 0xda || marker == 0xd9) // scan or end before any frame
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<DeclaredSize> declaredPictureSize(SourceKind kind, std::span<const std::uint8_t> head)
{
    switch (kind) {
    case SourceKind::Png:
        return pngSize(head);
    case SourceKind::Jpeg:
        return jpegSize(head);
    default:
        return std::nullopt;
    }
}

} // namespace iview
