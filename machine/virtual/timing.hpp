// Virtual time: one clock for every device, in integer nanoseconds since power-on.
//
// Display: 25.175 MHz dot clock, 800 dots a line, 449 lines a frame (a refresh of 14.268 ms,
// 70.086 Hz); the vertical retrace signal is on from line 412 to line 414.
// Timer: the PIT runs at 1193182 Hz; channel 0 divides by 65536 for the BIOS tick (18.2065 Hz).
#pragma once

#include <cstdint>

namespace vpc {

using Nanos = std::int64_t;

inline constexpr std::int64_t dot_clock_hz = 25175000;
inline constexpr std::int64_t dots_per_line = 800;
inline constexpr std::int64_t lines_per_frame = 449;
inline constexpr std::int64_t dots_per_frame = dots_per_line * lines_per_frame;  // 359200
inline constexpr std::int64_t retrace_first_line = 412;
inline constexpr std::int64_t retrace_end_line = 414;  // first line after the retrace
inline constexpr std::int64_t retrace_start_dot = retrace_first_line * dots_per_line;
inline constexpr std::int64_t retrace_end_dot = retrace_end_line * dots_per_line;

inline constexpr std::int64_t pit_hz = 1193182;
inline constexpr std::int64_t pit_cycles_per_tick = 65536;

inline constexpr Nanos ns_per_second = 1000000000;

// Dots counted from power-on at time t (rounded down). 1e9 / 25175000 = 40000 / 1007 ns a dot.
constexpr std::int64_t dots_at(Nanos t) {
    return std::int64_t((static_cast<__int128>(t) * 1007) / 40000);
}
// The first nanosecond at or after which `dots` dots have passed.
constexpr Nanos time_of_dot(std::int64_t dots) {
    __int128 num = static_cast<__int128>(dots) * 40000;
    return Nanos((num + 1006) / 1007);
}

constexpr bool retrace_on(Nanos t) {
    std::int64_t d = dots_at(t) % dots_per_frame;
    return d >= retrace_start_dot && d < retrace_end_dot;
}

// Start of the vertical retrace of frame n (frames counted from power-on).
constexpr Nanos retrace_start(std::int64_t frame) {
    return time_of_dot(frame * dots_per_frame + retrace_start_dot);
}

// The frame whose retrace is the first to start at or after t.
constexpr std::int64_t next_retrace_frame(Nanos t) {
    std::int64_t d = dots_at(t);
    std::int64_t frame = d / dots_per_frame;
    if (retrace_start(frame) < t) ++frame;
    return frame;
}

// Time of BIOS tick k (k = 1 is the first tick after power-on).
constexpr Nanos tick_time(std::int64_t k) {
    __int128 num = static_cast<__int128>(k) * pit_cycles_per_tick * ns_per_second;
    return Nanos((num + pit_hz - 1) / pit_hz);
}

}  // namespace vpc
