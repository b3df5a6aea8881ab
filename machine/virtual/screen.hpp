// What the monitor shows for a presented refresh, as 8-bit RGB.
#pragma once

#include <cstdint>

#include "machine/virtual/dac.hpp"
#include "machine/virtual/pc.hpp"

namespace vpc {

inline constexpr int text_pixels_wide = 720;  // 80 cells of 9 dots
inline constexpr int text_pixels_high = 400;  // 25 rows of 16 scan lines
inline constexpr int graphics_pixels_wide = 320;
inline constexpr int graphics_pixels_high = 200;

// Text mode: 720 x 400, 9-dot cells whose ninth column is blank except for the line-drawing
// codes C0h..DFh, which repeat their eighth; colours through the attribute map and the DAC;
// blink off, so the attribute's high nibble is a background colour. The cursor blinks at
// 1/32 of the refresh rate.
void render_text_rgb(const Frame& frame, std::uint8_t* rgb);
// The same screen as the DAC entry of each dot (the attribute map's entry of its colour).
void render_text_entries(const Frame& frame, std::uint8_t* entries);

// Graphics mode: 320 x 200 through the DAC.
void render_graphics_rgb(const Frame& frame, std::uint8_t* rgb);

}  // namespace vpc
