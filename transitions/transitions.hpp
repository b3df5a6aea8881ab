// Screen transitions: the dissolves of the starting text screen and the picture transitions.
//
// text_dissolves, indexed by text_effect: 0 none, 1 fade to black, 2 glyphs slide right,
// 3 glyphs slide left. picture_effects, indexed by the transition number: 0 instant, 1 to 8
// row and column wipes, 9 fade in from black, 10 fade to black with the scroll text running.
#pragma once

#include <array>
#include <cstdint>

#include "intro/context.hpp"

namespace transitions {

using Effect = void (*)(intro::Intro&);

extern const std::array<Effect, intro::text_effect_count> text_dissolves;
extern const std::array<Effect, intro::picture_effect_count> picture_effects;

// The dissolve numbered `effect`; a number past the table dissolves nothing.
void run_text_dissolve(intro::Intro& in, std::uint8_t effect);
// The picture transition numbered `effect`; a number past the table runs transition 0, the
// instant copy. Transition 10 runs scroller passes and so needs layout_font to have run.
void run_picture_effect(intro::Intro& in, std::uint8_t effect);

}  // namespace transitions
