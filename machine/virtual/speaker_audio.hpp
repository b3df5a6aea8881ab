// The PC speaker as sound: PIT channel 2 in mode 3 gated and enabled by port 61h, heard
// through a small speaker, as 48 kHz mono samples. Driven by the timestamped speaker events
// of the virtual PC; the headless renderer and the window player use the same code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/virtual/pc.hpp"

namespace vpc {

class SpeakerAudio {
public:
    static constexpr int sample_rate = 48000;

    SpeakerAudio();
    // A change of the speaker's inputs; events come in time order.
    void event(const SpeakerEvent& e);
    // Renders the samples that lie before virtual time `t` and have not been rendered yet,
    // up to `capacity` of them, into `out`; gives how many were written.
    std::size_t render_until(Nanos t, std::int16_t* out, std::size_t capacity);
    // Samples rendered so far.
    std::int64_t samples_rendered() const;
};

}  // namespace vpc
