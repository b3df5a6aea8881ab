// Timing points of the frame loop, for the profiling build of the DOS program
// (`cmake --build --preset release --target dos_profile`, app/dosprof.exe): each mark charges the
// time since the previous mark to its part, measured with the PIT; the program prints the table
// when it ends. In every other build the marks are empty.
#pragma once

namespace machine::profile {

enum class Part {
    start,  // charges nothing: the loop begins
    retrace_wait_1,
    cycling,
    glyph,
    shift,
    bounce,
    picture_copy,
    overlay,
    retrace_wait_2,
    screen_write,
    mask_rows,
    key_check,
    stop,  // charges nothing: the loop has ended
};

#if defined(MARQUEE_PROFILE)
void mark(Part part);
// Around the tick handler: its time goes to a part of its own, not to the part it interrupted.
void enter_tick();
void leave_tick();
// Prints the table and the stacks' depths on standard output.
void report();
#else
inline void mark(Part) {}
inline void enter_tick() {}
inline void leave_tick() {}
#endif

}  // namespace machine::profile
