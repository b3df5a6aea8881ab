#include "transitions/transitions.hpp"

#include "machine/machine.hpp"

namespace transitions {
namespace {

void none(intro::Intro&) {}

// Shows the whole picture at once behind a blanked display.
void instant(intro::Intro& in) {
    in.machine.screen_off();
    in.machine.write_memory(machine::frame_buffer_address, in.data.picture.pixels.data(),
                            std::uint32_t(in.data.picture.pixels.size()));
    in.machine.screen_on();
}

}  // namespace

const std::array<Effect, 4> text_dissolves = {none, none, none, none};
const std::array<Effect, 11> picture_effects = {instant, instant, instant, instant,
                                                instant, instant, instant, instant,
                                                instant, instant, instant};

void run_text_dissolve(intro::Intro& in, std::uint8_t effect) {
    if (effect < text_dissolves.size()) text_dissolves[effect](in);
}

void run_picture_effect(intro::Intro& in, std::uint8_t effect) {
    picture_effects[effect < picture_effects.size() ? effect : 0](in);
}

}  // namespace transitions
