// Glyph cell rendering: the font layout, one character into the GlyphStrip, and the
// ColourMap built from the gradient patterns.
#pragma once

#include <array>
#include <cstdint>

#include "intro/context.hpp"

namespace scroller {

// Sets cell_height, font_source, glyph_offset and copy_words from font_number,
// double_height and scroll_speed.
void layout_font(intro::Intro& in);
// Rewrites all 256 ColourMap entries from the ColourList through a gradient pattern.
void build_colour_map(intro::Intro& in, std::uint8_t pattern);
// Rewrites the GlyphStrip with the glyph of `char_code`.
void draw_glyph(intro::Intro& in, std::uint8_t char_code);

}  // namespace scroller
