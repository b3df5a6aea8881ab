// The speaker sequencer: plays the Song from the BIOS user timer tick.
//
// Song layout (a byte image, words low byte first): a 36-byte header whose word at bytes
// 20-21 is note_count, then 4-byte NoteRecords: octave; pitch_code (high nibble) and
// articulation (low nibble); duration in 48ths of a tick (word).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "intro/context.hpp"

namespace music {

inline constexpr std::size_t song_header_size = 36;
inline constexpr std::size_t note_count_offset = 20;
inline constexpr std::size_t note_record_size = 4;
// Records that fit in the Song slot after its header: (10000 - 36) / 4.
inline constexpr std::uint16_t max_note_count =
    std::uint16_t((intro::song_size - song_header_size) / note_record_size);
static_assert(max_note_count == 2491);

inline constexpr std::uint16_t duration_units_per_tick = 48;
inline constexpr std::uint16_t longest_note_ticks = 255;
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
