// Songs for the speaker: a note text (the MML dialect of docs/mml.md) or a standard MIDI file
// reduced to one voice, turned into the Song block's NoteRecords.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "files/input.hpp"
#include "intro/record.hpp"
#include "music/song.hpp"

namespace authoring {

// BIOS timer ticks a second: 1193182 Hz / 65536.
inline constexpr double ticks_per_second = 1193182.0 / 65536.0;
inline constexpr std::size_t max_song_notes = music::max_note_count;
// The sequencer counts a note's duration in 48ths of a tick and plays whole ticks, at most 255.
inline constexpr int max_note_ticks = music::longest_note_ticks;

using music::NoteRecord;

struct SongReport {
    // Counts of a long song can pass 32 bits (a MIDI note may be held for days).
    std::int64_t notes = 0;           // records, rests included
    std::int64_t shortest_ticks = 0;  // shortest sounding note, in ticks (0 when none)
    int merged = 0;                   // notes joined to the one before (ties, held MIDI notes)
    int dropped = 0;                  // notes that did not last half a tick
    int hidden = 0;      // MIDI notes never heard: always under a higher note of a chord
    int split = 0;       // notes longer than 255 ticks, played as several records
    int transposed = 0;  // MIDI notes outside the speaker's nine octaves, moved by octaves
    std::string summary() const;
};

// A MIDI file's notes on one channel of one track, and what an import heard of them.
struct MidiPart {
    int track = 0;
    std::string track_name;       // the track's name event, empty when it has none
    int channel = 1;              // 1..16
    int notes = 0;                // note-on events
    int lowest = 0, highest = 0;  // MIDI note numbers (60 is middle C)
    int heard = 0;  // of those, notes the import plays (0 when the choice leaves the part out)
};

struct ImportedSong {
    std::vector<NoteRecord> notes;
    SongReport report;
    std::vector<MidiPart> parts;  // MIDI files only: every part with notes, by track and channel
};

// Parses MML text; errors name `file`, line and column. The whole text is read: the result's
// error is the first fault, and `all_errors`, when given, receives every fault in file order.
Result<ImportedSong> parse_mml(std::string_view text, const std::string& file,
                               std::vector<Error>* all_errors = nullptr);

struct MidiChoice {
    std::optional<int> track;    // 0-based track of the file; all tracks when unset
    std::optional<int> channel;  // 1..16; all but 10 (percussion) when unset
};

Result<ImportedSong> parse_midi(std::span<const std::uint8_t> bytes, const std::string& file,
                                const MidiChoice& choice);

// For a MIDI file, what it holds and which choice plays the most of it: one line a part ("track
// 1 \"Melody\" channel 1: 120 notes, C4..G5, 118 heard"), then the choices of one track or one
// channel that play the most notes, against the import's own choice.
std::vector<std::string> describe_midi(std::span<const std::uint8_t> bytes, const std::string& file,
                                       const MidiChoice& choice);

// Reads a song file: .mid or .midi as MIDI, anything else as MML. `all_errors`, when given,
// receives every fault of an MML text (a MIDI file's error is the result's alone).
Result<ImportedSong> import_song(const std::string& path, const MidiChoice& choice,
                                 std::vector<Error>* all_errors = nullptr,
                                 const files::Source& source = files::file_system());

// Fills the Song block: header with note_count, then the records. The caller checks that the
// notes fit (at most max_song_notes).
void write_song(intro::Song& song, const std::vector<NoteRecord>& notes);

}  // namespace authoring
