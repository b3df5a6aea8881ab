// The character sets of the virtual VGA's ROM, in code page 437 order, one byte a glyph row,
// bit 7 the leftmost pixel. Converted from free console fonts into data/rom/; see data/README.md.
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

extern const std::array<std::uint8_t, 128 * 8> rom_font_8x8;  // codes 0..127 only
extern const std::array<std::uint8_t, 256 * 14> rom_font_8x14;
extern const std::array<std::uint8_t, 256 * 16> rom_font_8x16;

}  // namespace vpc
