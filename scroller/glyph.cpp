#include "scroller/glyph.hpp"

namespace scroller {

void layout_font(intro::Intro&) {}

void build_colour_map(intro::Intro&, std::uint8_t) {}

void draw_glyph(intro::Intro&, std::uint8_t) {}

}  // namespace scroller
