// The Song: the tune's byte image in the data set, words low byte first. A 36-byte header
// whose word at bytes 20-21 is the note count (the rest of the header is zero), then 4-byte
// NoteRecords: octave; pitch_code (high nibble) and articulation (low nibble); duration in
// 48ths of a tick (word). The one place that reads and writes the layout: the sequencer, the
// importers and the checker go through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "intro/record.hpp"

namespace music {

inline constexpr std::size_t song_header_size = 36;
inline constexpr std::size_t note_count_offset = 20;
inline constexpr std::size_t note_record_size = 4;
// Records that fit in the Song slot after its header: (10000 - 36) / 4.
inline constexpr std::uint16_t max_note_count =
    std::uint16_t((intro::song_size - song_header_size) / note_record_size);
static_assert(max_note_count == 2491);

inline constexpr std::uint16_t duration_units_per_tick = 48;
// The longest note the sequencer plays, in ticks; a longer duration is held to it.
inline constexpr std::uint16_t longest_note_ticks = 255;
inline constexpr std::uint8_t rest_pitch_code = 0;

struct NoteRecord {
    std::uint8_t octave = 0;        // 0..8; octave 3 holds middle C (262 Hz)
    std::uint8_t pitch_code = 0;    // 1..12 = C..B; 0 a rest
    std::uint8_t articulation = 0;  // 0..10 tenths of the note kept silent
    std::uint16_t duration = 0;     // 48ths of a tick

    constexpr std::array<std::uint8_t, note_record_size> bytes() const {
        return {octave, std::uint8_t(pitch_code << 4 | (articulation & 0x0F)),
                std::uint8_t(duration & 0xFF), std::uint8_t(duration >> 8)};
    }
    static constexpr NoteRecord from_bytes(const std::uint8_t* b) {
        return NoteRecord{b[0], std::uint8_t(b[1] >> 4), std::uint8_t(b[1] & 0x0F),
                          std::uint16_t(b[2] | b[3] << 8)};
    }
};

// The note count as the header holds it; it may name more records than the slot holds.
inline std::uint16_t note_count(const intro::Song& song) {
    return std::uint16_t(song[note_count_offset] | song[note_count_offset + 1] << 8);
}
inline void write_note_count(intro::Song& song, std::uint16_t count) {
    song[note_count_offset] = std::uint8_t(count);
    song[note_count_offset + 1] = std::uint8_t(count >> 8);
}

// Record `index`, 0..max_note_count - 1.
inline NoteRecord note_record(const intro::Song& song, std::size_t index) {
    return NoteRecord::from_bytes(song.data() + song_header_size + index * note_record_size);
}
inline void write_note_record(intro::Song& song, std::size_t index, const NoteRecord& note) {
    const auto b = note.bytes();
    for (std::size_t i = 0; i < b.size(); ++i)
        song[song_header_size + index * note_record_size + i] = b[i];
}

}  // namespace music
