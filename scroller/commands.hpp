// The scroll text as a script: characters, the doubled bracket, the end marker and commands.
//
// A command is "[", a group letter, a command letter (not for group M), one separator
// character, decimal arguments separated by "," and "]". Every character is read through
// next_text_char; malformed forms are shown as text, never reported.
#pragma once

#include <cstdint>
#include <optional>

#include "intro/context.hpp"

namespace scroller {

struct TextChar {
    std::uint8_t character;
    bool end;  // the end marker was met
};

// Letter tables: letters ended by a zero byte; the index of a letter selects its handler.
inline constexpr char group_letters[] = "CMPTS";
inline constexpr char cycle_letters[] = "csdfl";
inline constexpr char palette_letters[] = "cr";
inline constexpr char text_letters[] = "fdscigwlrtbmv";
inline constexpr char screen_letters[] = "bw";

// Adds one to text_pos (16 bits, wrapping) and gives that ScrollText byte.
std::uint8_t next_text_char(intro::Intro& in);
// Runs the commands that start at `char_code` and gives the character to show.
TextChar run_commands(intro::Intro& in, std::uint8_t char_code);
// Index of the first entry of a zero-terminated letter table equal to `letter`.
std::optional<int> find_letter(const char* table, std::uint8_t letter);
// Reads one argument through the ArgumentBuffer and gives its value.
std::uint16_t read_argument(intro::Intro& in);

}  // namespace scroller
