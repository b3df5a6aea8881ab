// Colour cycling of up to sixteen palette ranges, and frame_tick, the beat of the intro.
//
// The adapter's palette is the palette of record: every step reads the entries it moves from
// the DAC and writes them back, so a range rotates whatever the palette commands and the fades
// left there. Each single palette access runs with interrupts disabled.
#pragma once

#include "intro/context.hpp"

namespace palette {

// Waits for the vertical retrace, then advances every cycle slot by one frame.
void frame_tick(intro::Intro& in);
// One step of a slot's range: colours move one entry towards `first`.
void rotate_down(intro::Intro& in, int slot);
// One step of a slot's range: colours move one entry towards `last`.
void rotate_up(intro::Intro& in, int slot);

}  // namespace palette
