// Screen transitions: the dissolves of the starting text screen and the picture transitions.
#pragma once

#include <array>
#include <cstdint>

#include "intro/context.hpp"

namespace transitions {

using Effect = void (*)(intro::Intro&);

extern const std::array<Effect, 4> text_dissolves;
extern const std::array<Effect, 11> picture_effects;

// The dissolve numbered `effect`; a number past the table dissolves nothing.
void run_text_dissolve(intro::Intro& in, std::uint8_t effect);
// The picture transition numbered `effect`; a number past the table shows the picture at once.
void run_picture_effect(intro::Intro& in, std::uint8_t effect);

}  // namespace transitions
