// Arbitrary bytes as a standard MIDI file, reduced to one voice with every track and with a
// chosen track and channel, and the notes written into a Song block.
#include <cstdint>
#include <span>

#include "authoring/song_import.hpp"
#include "intro/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> file(bytes, size);
    const authoring::MidiChoice choices[] = {{}, {0, 1}, {1, 10}};
    for (const auto& choice : choices) {
        auto song = authoring::parse_midi(file, "fuzz.mid", choice);
        if (song.ok() && song->notes.size() <= authoring::max_song_notes) {
            static intro::Song block;
            authoring::write_song(block, song->notes);
        }
    }
    return 0;
}
