#include "music/sequencer.hpp"

#include "machine/profile.hpp"

namespace music {
namespace {

constexpr std::uint8_t rest_pitch = 0xFF;

// The note count as far as the slot holds records: a count above 2491 would name records
// past the end of the Song, so the tune wraps after the last record that fits.
std::uint16_t playable_count(const intro::MusicState& s) {
    return s.note_count > max_note_count ? max_note_count : s.note_count;
}

}  // namespace

void init_song(intro::Intro& in) {
    in.work.music.note_count = note_count(in.data.song);
}

void music_tick(intro::Intro& in) {
    intro::MusicState& s = in.work.music;
    if (in.data.music_on == 0) {
        in.machine.speaker_off();
        return;
    }
    ++s.tick_count;
    if (s.tick_count < s.gate_ticks) return;
    in.machine.speaker_off();
    if (s.tick_count < s.length_ticks) return;
    next_note(in);
}

void music_tick_handler(void* context) {
    machine::profile::enter_tick();
    music_tick(*static_cast<intro::Intro*>(context));
    machine::profile::leave_tick();
}

void next_note(intro::Intro& in) {
    intro::MusicState& s = in.work.music;
    const std::uint16_t count = playable_count(s);
    if (count == 0) {
        // Switched on with an empty song: a rest of no length, so that every tick comes back
        // here, switches the speaker off and searches no further.
        s.note_index = 0xFFFF;
        s.pitch = rest_pitch;
        s.note_ticks = 0;
        s.tick_count = 0;
        s.gate_ticks = 0;
        s.length_ticks = 0;
        in.machine.speaker_off();
        return;
    }
    // With at least one note the search of the index ends after one wrap: past the last note
    // (or from FFFFh) comes note 0.
    std::uint16_t index = std::uint16_t(s.note_index + 1);
    if (index >= count) index = 0;
    s.note_index = index;

    const NoteRecord record = note_record(in.data.song, index);
    s.octave = record.octave;
    s.pitch = std::uint8_t(record.pitch_code - 1);
    s.articulation = record.articulation;
    s.note_ticks = std::uint16_t(record.duration / duration_units_per_tick);
    // A duration of 48 x 256 or more is held to the longest note the format allows, 255 ticks.
    if (s.note_ticks > longest_note_ticks) s.note_ticks = longest_note_ticks;

    // An octave above 8 has no base frequency: the note passes as a rest of its length.
    if (s.pitch >= semitone_factors.size() || s.octave > highest_octave) {
        s.tick_count = 0;
        s.gate_ticks = s.note_ticks;
        s.length_ticks = s.note_ticks;
        in.machine.speaker_off();
        return;
    }
    in.machine.set_tone(tone_hz(s.pitch, s.octave));
    in.machine.speaker_on();
    s.tick_count = 0;
    // An articulation above 10 is held to 10: the note sounds only until the next tick.
    const std::uint8_t articulation =
        s.articulation > highest_articulation ? highest_articulation : s.articulation;
    s.gate_ticks = std::uint16_t(s.note_ticks * gate_tenths[articulation] / 10);
    s.length_ticks = s.note_ticks;
}

}  // namespace music
