// The scroll text as a script: characters, the doubled bracket, the end marker and commands.
#pragma once

#include <cstdint>
#include <optional>

#include "intro/context.hpp"

namespace scroller {

struct TextChar {
    std::uint8_t character;
    bool end;  // the end marker was met
};

// Adds one to text_pos (16 bits, wrapping) and gives that ScrollText byte.
std::uint8_t next_text_char(intro::Intro& in);
// Runs the commands that start at `char_code` and gives the character to show.
TextChar run_commands(intro::Intro& in, std::uint8_t char_code);
// Index of the first entry of a zero-terminated letter table equal to `letter`.
std::optional<int> find_letter(const char* table, std::uint8_t letter);
// Reads one argument through the ArgumentBuffer and gives its value.
std::uint16_t read_argument(intro::Intro& in);

}  // namespace scroller
