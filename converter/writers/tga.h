#pragma once

#include <array>
#include <cstdint>

namespace iview {

/** The largest side a TGA holds. */
constexpr std::uint32_t LargestTgaSide = 65535;

/**
 * The header of an uncompressed TGA of 8-bit samples stored from the top left: grey (1 band), grey and alpha
 * (2), true colour (3) or true colour and alpha (4). Each row follows, its pixels as tgaPixelOrder() leaves
 * them.
 */
std::array<unsigned char, 18> tgaHeader(std::uint32_t width, std::uint32_t height, int bands);

/** Puts one row of RGB or RGBA samples in TGA's order, blue before red; grey rows stay as they are. */
void tgaPixelOrder(unsigned char *row, std::uint32_t width, int bands);

} // namespace iview
