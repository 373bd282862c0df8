#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace iview {

/** Whether a BMP info header of this size is OS/2's second version, which may stop after any field from 16 to
 * 64 bytes. */
bool isOs2InfoHeaderSize(std::size_t infoSize);

/**
 * An OS/2 2.x BMP rewritten with the 40-byte info header that Windows BMP readers take: its first 40 bytes
 * have the same fields, and the ones a shorter header leaves out are zero. Nothing for any other BMP. A
 * compression only OS/2 defines (Huffman 1D, RLE24) is an error, never read as the Windows code of the same
 * number.
 */
std::variant<std::nullopt_t, std::vector<unsigned char>, std::string>
windowsFormOfOs2Bmp(const unsigned char *file, std::size_t size);

} // namespace iview
