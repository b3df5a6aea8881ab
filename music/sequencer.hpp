// The speaker sequencer: plays the Song (music/song.hpp) from the BIOS user timer tick.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "intro/context.hpp"
#include "music/song.hpp"

namespace music {

inline constexpr std::uint8_t highest_octave = 8;
inline constexpr std::uint8_t highest_articulation = 10;

// 2^(k/12) x 10000, rounded down: the equal-tempered ratio of semitone k above C.
inline constexpr std::array<std::uint16_t, 12> semitone_factors = {
    10000, 10594, 11224, 11892, 12599, 13348, 14142, 14983, 15874, 16817, 17817, 18877};
// C of nine successive octaves in whole hertz; octave 3 holds the 262 Hz C and the 440 Hz A.
inline constexpr std::array<std::uint16_t, 9> octave_base_hz = {33,   65,   131,  262, 523,
                                                                1047, 2093, 4186, 8372};
// Tenths of a note during which the speaker sounds, by articulation.
inline constexpr std::array<std::uint16_t, 11> gate_tenths = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

// The tone of semitone `pitch` (0..11) in `octave` (0..8), as the sequencer asks set_tone for it.
constexpr std::uint16_t tone_hz(std::uint8_t pitch, std::uint8_t octave) {
    return std::uint16_t(std::uint32_t(semitone_factors[pitch]) * octave_base_hz[octave] / 10000);
}

// Takes the note count from the song header; called once before the handler is installed.
void init_song(intro::Intro& in);
// The tick handler: runs once per BIOS timer tick with interrupts disabled.
void music_tick(intro::Intro& in);
// The same, in the form that hook_tick installs; `context` is the Intro.
void music_tick_handler(void* context);
// Starts the next note; called by music_tick only.
void next_note(intro::Intro& in);

}  // namespace music
