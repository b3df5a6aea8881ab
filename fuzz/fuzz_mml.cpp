// Arbitrary text as an MML song, and the notes it gives written into a Song block.
#include <cstdint>
#include <memory>
#include <string_view>

#include "authoring/song_import.hpp"
#include "intro/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    auto song = authoring::parse_mml(text, "fuzz.mml");
    if (song.ok() && song->notes.size() <= authoring::max_song_notes) {
        static intro::Song block;
        authoring::write_song(block, song->notes);
    }
    return 0;
}
