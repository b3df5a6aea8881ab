// The scroll band: bringing glyphs in and shifting, bouncing, and compositing into the picture.
#pragma once

#include <cstdint>

#include "intro/context.hpp"

namespace scroller {

void scroll_step(intro::Intro& in);
void bounce_step(intro::Intro& in);
void composite_and_show(intro::Intro& in);
bool is_mask_colour(const intro::IntroData& data, std::uint8_t colour);

}  // namespace scroller
