// A test data set with a real tune: a symphonic theme published in 1824 (public domain),
// 62 notes in four phrases with a rest after each, in four articulations, and a scroll text
// that switches the music on, off, on again and back to the start where it can be heard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "intro/record.hpp"

namespace tune_data {

struct Note {
    std::uint8_t octave;
    std::uint8_t pitch_code;    // 1..12 = C..B; 0 = a rest
    std::uint8_t articulation;  // tenths of the note left silent
    std::uint16_t duration;     // 48ths of a timer tick
};

// 48ths of a tick for a quarter note of 10 ticks (0.55 s, 109 beats a minute).
inline constexpr std::uint16_t quarter = 480;

std::vector<Note> theme();
// Writes the header (note_count) and records of `notes` into `song`; the rest is zero.
void write_song(intro::Song& song, const std::vector<Note>& notes);
// The scroll text with the music commands, NUL-padded to the slot.
std::string script();
// The tune, the script and `music_on` written into `data`; everything else is left.
void write_tune_data(intro::IntroData& data, bool music_on);

}  // namespace tune_data
