// The speaker as a log of what it plays: one line per change, "TIME GATE DIVISOR", with the
// virtual time in seconds to the microsecond, 1 while bits 0 and 1 of port 61h are both set,
// and the channel 2 divisor then loaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/virtual/pc.hpp"

namespace frontends::headless {

class SpeakerLog {
  public:
    // Gives the line to write for this event, or an empty string when what the speaker plays
    // did not change (a divisor loaded while silent shows at the next gate change).
    std::string line_for(const vpc::SpeakerEvent& e);

  private:
    bool gate_ = false;
    std::uint16_t divisor_ = 0;
};

std::string format_seconds(vpc::Nanos t);

}  // namespace frontends::headless
