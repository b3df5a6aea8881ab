// The PC speaker as sound: PIT channel 2 in mode 3 gated and enabled by port 61h, heard
// through a small speaker, as 48 kHz mono samples. Driven by the timestamped speaker events
// of the virtual PC; the headless renderer and the window player use the same code.
//
// The chain: the cone position (speaker data AND channel 2 output) as a train of steps at
// PIT clock edges; each step band-limited (a windowed-sinc step from a polyphase table, so
// nothing above the output's Nyquist frequency folds back); then the small speaker: a
// second-order high-pass at 100 Hz and a second-order low-pass at 5 kHz. The band-limited
// steps are centred 16 samples (1/3 ms) after the step, so the sound lags the events by that.
//
// Steps and their table are integers, so the cone position returns exactly to rest; the two
// filters are double-precision arithmetic in a fixed order and the 16-bit rounding is
// dithered from a fixed pseudo-random sequence, so the samples of a run are the same on every
// run on the same machine, however the rendering is split into calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "machine/virtual/pc.hpp"

namespace vpc {

// PIT clock edges counted from power-on; edge c falls at c / 1193182 s.
using PitCycles = std::int64_t;

// The first PIT edge at or after virtual time t: a port write takes effect there.
PitCycles pit_cycle_at(Nanos t);

// Channel 2 in mode 3 and the speaker data bit, as a sequence of cone steps.
//   gate high: the output toggles at the end of each half cycle; a count n gives (n+1)/2
//              cycles high then (n-1)/2 low (n/2 each when even); a count 0 stands for 65536
//   gate low:  the output is held high and the counter stops; the rising gate starts a new
//              cycle, high first, with the count last loaded
//   reload:    while counting, a new count takes effect at the end of the current half
//              cycle; while stopped, at the next rising gate
//   cone:      data bit AND output
class Channel2Wave {
  public:
    static constexpr PitCycles never = INT64_MAX;

    // Applies the inputs of `e` at PIT edge `at`; gives true when the cone moved there.
    bool apply(PitCycles at, std::uint8_t port_b, std::uint16_t divisor, bool reloaded);
    // The next edge at which the output toggles by itself, or `never`.
    PitCycles next_toggle() const { return counting_ ? next_toggle_ : never; }
    // Toggles the output at next_toggle(); gives true when the cone moved.
    bool toggle();
    bool cone() const { return data_ && output_; }
    bool output() const { return output_; }

  private:
    std::uint32_t half_cycle(bool high) const;
    void start_half(PitCycles at);

    bool gate_ = false;
    bool data_ = false;
    bool output_ = true;  // held high while the gate is low
    bool counting_ = false;
    bool reload_pending_ = false;
    std::uint32_t count_ = 65536;   // the count in use
    std::uint32_t loaded_ = 65536;  // the count last written
    PitCycles next_toggle_ = never;
};

class SpeakerAudio {
  public:
    static constexpr int sample_rate = 48000;
    // Delay of the band-limited steps, in samples.
    static constexpr int latency_samples = 16;

    SpeakerAudio();
    // A change of the speaker's inputs; events come in time order, none before the time of the
    // last render_until.
    void event(const SpeakerEvent& e);
    // Renders the samples that lie before virtual time `t` and have not been rendered yet,
    // up to `capacity` of them, into `out`; gives how many were written.
    std::size_t render_until(Nanos t, std::int16_t* out, std::size_t capacity);
    // Samples rendered so far.
    std::int64_t samples_rendered() const { return rendered_; }

    // Samples that lie before virtual time t: sample n is at n / 48000 s.
    static std::int64_t samples_before(Nanos t);

  private:
    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run(double x);
    };
    static constexpr std::size_t ring_size = 1024;  // deltas ahead of the output
    static constexpr std::int64_t block = 512;      // samples rendered per pass

    // Adds the steps of the wave that fall before PIT edge `limit` to the ring.
    void generate(PitCycles limit);
    void add_step(PitCycles at, bool up);
    std::int16_t output_sample();
    double dither();

    Channel2Wave wave_;
    std::deque<SpeakerEvent> queue_;
    std::array<std::int64_t, ring_size> ring_{};
    std::int64_t level_ = 0;         // running sum of the deltas: the band-limited cone position
    PitCycles generated_until_ = 0;  // steps before this edge are in the ring
    std::int64_t rendered_ = 0;
    Biquad high_pass_;
    Biquad low_pass_;
    std::uint64_t dither_state_ = 0x4D41525155454521ull;
};

}  // namespace vpc
