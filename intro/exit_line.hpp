// The line that the intro leaves on the top row of the text screen. The program holds it
// scrambled (every byte XOR a constant) and makes it plain once at start-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

inline constexpr std::size_t exit_line_size = 64;
inline constexpr std::uint8_t exit_line_key = 0xA5;
using ExitLine = std::array<std::uint8_t, exit_line_size>;

// The plain text, used only at compile time to form the scrambled bytes.
inline constexpr char exit_line_text[exit_line_size + 1] =
    "Made with marquee - make your own intro: marquee new my-intro   ";
static_assert(sizeof exit_line_text == exit_line_size + 1, "the exit line is 64 characters");

// Scrambling and making plain are the same step.
constexpr ExitLine scramble(const ExitLine& line) {
    ExitLine out{};
    for (std::size_t i = 0; i < exit_line_size; ++i) {
        out[i] = std::uint8_t(line[i] ^ exit_line_key);
    }
    return out;
}

constexpr ExitLine scramble(const char (&text)[exit_line_size + 1]) {
    ExitLine line{};
    for (std::size_t i = 0; i < exit_line_size; ++i) {
        line[i] = std::uint8_t(std::uint8_t(text[i]) ^ exit_line_key);
    }
    return line;
}

inline constexpr ExitLine scrambled_exit_line = scramble(exit_line_text);

// The scrambled bytes as the program image holds them, in one piece.
extern const ExitLine stored_exit_line;

}  // namespace intro
