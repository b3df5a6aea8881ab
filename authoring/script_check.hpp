// Diagnostics for a scroll text: runs the intro's own reader of the command language
// (scroller::read_commands) over the text, as an observer of what it meets, so that what it
// reports is what the intro will do, and checks every command against the limits of the data
// set and for arguments whose result would not be seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "authoring/text_import.hpp"
#include "intro/record.hpp"
#include "scroller/commands.hpp"

namespace authoring {

// Checks `data.scroll_text` (already filled, end marker included) against the settings in
// `data` as the run starts. `text` maps each byte back to its place in the source file. The
// settings themselves are checked where they are read; this reports what commands change.
// `commands`, when given, gets every command that the first pass through the text reads.
Diagnostics check_script(const intro::IntroData& data, const ScriptText& text,
                         std::vector<scroller::Command>* commands = nullptr);

// What `check` holds argument `index` of a command to (`group` and `letter` index the
// command table of scroller/commands.hpp): its name and range; `what` is null for an argument
// it does not name.
struct ArgumentInfo {
    const char* what;
    std::uint16_t lo, hi;
};
ArgumentInfo argument_info(int group, int letter, int index);
// What the command does, in a sentence.
const char* command_help(int group, int letter);

// The ColourList entries that a gradient pattern reads: its length, and for patterns 4..8
// the entry at its length too.
int pattern_entries(int pattern);

}  // namespace authoring
