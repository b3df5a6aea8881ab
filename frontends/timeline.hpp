// The timeline of a scroll text: every command of the first pass through the text, with the
// frame-loop pass and the virtual time at which the intro ran it, found by running the intro
// on a virtual PC and watching where its text reader stands.
//
// The commands are found by the intro's own reader (scroller::read_commands) over a copy of
// the text, with an observer that notes each one. The run goes through a Bus
// that forwards every operation to the virtual PC and, before each one, looks at the
// program's text_pos: the intro's reader touches no device, so what it read since the last
// operation is the range between two looks, and the time of the look is the time at which
// that reading ran. Each key test of the frame loop (INT 16h AH=01, once a pass) ends a pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/text_import.hpp"
#include "intro/record.hpp"
#include "machine/virtual/timing.hpp"

namespace frontends {

struct TimelineCommand {
    std::size_t open = 0;   // index in the ScrollText of its '['
    std::size_t close = 0;  // index of the character that closes it (the ']' in good text)
    authoring::SourcePosition where;  // of the '[' in the text file
    std::string text;                 // the command as written, "[Ts 1]"
    std::string effect;               // what it sets
    std::int64_t pass = 0;            // frame-loop pass in which it ran, from 1; 0: not reached
    vpc::Nanos time = 0;              // virtual time at which it ran
};

struct Timeline {
    std::vector<TimelineCommand> commands;
    bool reached_end = false;     // the end marker was read within the time limit
    std::int64_t end_pass = 0;    // the pass that read the end marker
    vpc::Nanos first_read = 0;    // virtual time of the first character read
    vpc::Nanos end_time = 0;      // ... and of the end marker
    vpc::Nanos limit = 0;         // the time limit of the run
    std::int64_t passes_run = 0;  // frame-loop passes begun
};

// Runs `data` (a copy of it) on a fresh virtual PC, with no key, until the end marker of the
// first pass or `limit` of virtual time. `text` maps ScrollText bytes to the source file; null
// leaves the positions at 0.
Timeline make_timeline(const intro::IntroData& data, const authoring::ScriptText* text,
                       vpc::Nanos limit = vpc::Nanos(600) * 1000000000);

// The table of `check --timeline`, columns aligned to their widest entry, and its last line
// (one pass through the text, or the end marker not reached); `file` names the text file.
std::string timeline_table(const Timeline& t, const std::string& file);

}  // namespace frontends
