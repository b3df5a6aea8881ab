// Tables that the video BIOS loads at a mode set.
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

// The 64 EGA-compatible colours that mode 03h puts in DAC entries 0..63 (entries 64..255 are
// cleared): entry bits 0-2 are blue, green, red at two thirds, bits 3-5 the same at one third.
std::array<std::uint8_t, 768> text_mode_dac();

// The standard 256-colour palette of mode 13h: 16 colours, 16 greys, then nine runs of 24 hues
// (three saturations at three intensities), then 8 blacks.
std::array<std::uint8_t, 768> graphics_mode_dac();

}  // namespace vpc
