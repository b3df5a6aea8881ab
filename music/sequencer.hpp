// The speaker sequencer: plays the Song from the BIOS user timer tick.
#pragma once

#include "intro/context.hpp"

namespace music {

// Takes the note count from the song header; called once before the handler is installed.
void init_song(intro::Intro& in);
// The tick handler: runs once per BIOS timer tick with interrupts disabled.
void music_tick(intro::Intro& in);
// The same, in the form that hook_tick installs; `context` is the Intro.
void music_tick_handler(void* context);
// Starts the next note; called by music_tick only.
void next_note(intro::Intro& in);

}  // namespace music
