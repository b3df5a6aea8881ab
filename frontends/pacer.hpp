// Virtual time following wall time. Each refresh is due at the wall time that matches its
// virtual time; the pacer says whether to wait for that moment, show at once, or drop the
// refresh because a later one is due already.
//
// A host that falls behind (a busy machine, a dragged window) drops refreshes until it is on
// time again, so the picture skips ahead and never plays faster than real time; the sound,
// made from virtual time, keeps its pitch and speed. After a long stall (the machine slept)
// the pacer moves its origin instead, so the program resumes where it stood.
#pragma once

#include <cstdint>

#include "machine/virtual/timing.hpp"

namespace frontends {

using vpc::Nanos;

// A refresh at 70.086 Hz: 359200 dots at 25.175 MHz.
inline constexpr Nanos refresh_ns = 14268123;

class Pacer {
  public:
    // A refresh this late is still shown; one later than this is dropped.
    static constexpr Nanos late_limit = refresh_ns;
    // Behind by more than this the origin moves instead of catching up.
    static constexpr Nanos stall_limit = 1000000000;

    enum class Action : std::uint8_t { wait_then_show, show_now, drop };

    bool started() const { return started_; }
    // Virtual time `virtual_t` happens at wall time `wall_t`.
    void start(Nanos wall_t, Nanos virtual_t) {
        origin_ = wall_t - virtual_t;
        started_ = true;
    }
    Nanos due(Nanos virtual_t) const { return origin_ + virtual_t; }
    // A new run whose virtual time starts again: the next refresh sets the origin; the counts
    // go on.
    void restart() { started_ = false; }

    // What to do with the refresh of virtual time `virtual_t` at wall time `wall_t`.
    Action plan(Nanos virtual_t, Nanos wall_t) {
        if (!started_) start(wall_t, virtual_t);
        Nanos late = wall_t - due(virtual_t);
        if (late > stall_limit) {
            origin_ += late;
            ++stalls_;
            late = 0;
        }
        if (late <= 0) return Action::wait_then_show;
        if (late <= late_limit) return Action::show_now;
        ++dropped_;
        return Action::drop;
    }

    std::int64_t dropped() const { return dropped_; }
    std::int64_t stalls() const { return stalls_; }

  private:
    Nanos origin_ = 0;
    bool started_ = false;
    std::int64_t dropped_ = 0;
    std::int64_t stalls_ = 0;
};

// A refresh that shows nothing new need not be waited for: the run goes on to the next
// refresh at once, when the one passed is due within a refresh. So the host wakes for the
// refreshes that change the picture and at least every other refresh; the run is then less
// than two refreshes ahead of wall time (one more than when it waits for each), and a key
// taken at a wake shows by the changed refresh after the one drawn already.
constexpr bool pass_unchanged(Nanos due, Nanos wall_t) {
    return due - wall_t < refresh_ns;
}

// On a display slower than the virtual refresh (60 Hz) with vsync, only the last refresh
// before each display vblank is shown: a refresh whose successor is due before the next
// vblank would be replaced before anyone saw it. `display_period` 0: no vsync to follow.
constexpr bool superseded_before_vblank(Nanos next_due, Nanos next_vblank, Nanos display_period) {
    return display_period > refresh_ns && next_due < next_vblank;
}

// A page drawn at animation frames shows, of the refreshes that come due by one frame's time,
// only the last: a refresh whose successor is due by `frame_time` too need not be drawn.
constexpr bool superseded_in_frame(Nanos next_due, Nanos frame_time) {
    return next_due <= frame_time;
}

}  // namespace frontends
