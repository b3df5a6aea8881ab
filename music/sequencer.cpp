#include "music/sequencer.hpp"

namespace music {

void init_song(intro::Intro&) {}

void music_tick(intro::Intro&) {}

void music_tick_handler(void* context) { music_tick(*static_cast<intro::Intro*>(context)); }

void next_note(intro::Intro&) {}

}  // namespace music
