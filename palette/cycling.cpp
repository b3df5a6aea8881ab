#include "palette/cycling.hpp"

namespace palette {

void frame_tick(intro::Intro& in) { in.machine.wait_retrace(); }

void rotate_down(intro::Intro&, int) {}

void rotate_up(intro::Intro&, int) {}

}  // namespace palette
