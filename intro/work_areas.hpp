// The fixed work areas of a run: allocated once with the data set, never resized or freed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

inline constexpr int band_rows = 34;
inline constexpr int band_width = 328;
inline constexpr int strip_width = 8;
inline constexpr int screen_width = 320;
inline constexpr std::size_t colour_list_size = 39;
inline constexpr std::size_t argument_buffer_size = 5;

using ScrollBand = std::array<std::array<std::uint8_t, band_width>, band_rows>;
// A bit a band column, set where the band's pixel is not 0 (bit i of byte k: column 8k + i),
// kept with the band by every shift and glyph, and for each row one past the rightmost column
// that may hold text (0: none); the bytes past column 327 stay 0.
inline constexpr std::size_t band_bits_bytes = 56;  // 41, and room to read a word past them
struct BandBits {
    std::array<std::array<std::uint8_t, band_bits_bytes>, band_rows> bits{};
    std::array<std::uint16_t, band_rows> end{};
};
using GlyphStrip = std::array<std::array<std::uint8_t, strip_width>, band_rows>;
// Picture rows under the band with the text laid over them; before the scroller starts, its
// first 8192 bytes are the font work copy of the text-screen dissolves.
using CompositeBuffer = std::array<std::uint8_t, band_rows * screen_width>;
// A scratch palette; its first 39 bytes are also the ColourList of the colour commands.
using PaletteWork = std::array<std::uint8_t, 768>;
using ArgumentBuffer = std::array<std::uint8_t, argument_buffer_size>;

inline constexpr std::size_t font_work_size = 8192;
static_assert(sizeof(CompositeBuffer) >= font_work_size);

// The speaker sequencer's counters, owned by the tick handler; the music command writes
// note_index from the main flow in one store.
struct MusicState {
    std::uint8_t pitch = 0;
    std::uint8_t articulation = 0;
    std::uint8_t octave = 0;
    std::uint16_t note_ticks = 0;
    std::uint16_t gate_ticks = 0;
    std::uint16_t length_ticks = 0;
    std::uint16_t tick_count = 0;
    std::uint16_t note_index = 0xFFFF;
    std::uint16_t note_count = 0;
};

// Which pixels of recent picture rows under the band show a mask colour, a bit a pixel (bit i of
// byte k: column 8k + i), so that the band's text is laid over them a word at a time; slot
// y % mask_row_slots holds picture row y while row_tag is y + 1 (0: empty). `colours` is the
// mask colour list the slots were made for. Only the scroller reads and fills them; whoever
// changes the picture's pixels empties them (scroller::forget_mask_rows).
inline constexpr int mask_row_slots = 40;
inline constexpr std::size_t mask_list_size = 8;
struct MaskRows {
    std::array<std::array<std::uint8_t, screen_width / 8>, mask_row_slots> bits{};
    std::array<std::uint16_t, mask_row_slots> row_tag{};
    std::array<std::uint16_t, mask_list_size> colours{};
};

struct WorkAreas {
    ScrollBand band{};
    BandBits band_bits{};
    GlyphStrip strip{};
    CompositeBuffer composite{};
    PaletteWork palette_work{};
    MusicState music{};
    ArgumentBuffer argument{};
    MaskRows mask_rows{};

    // The ColourList: the same memory as the first 39 bytes of PaletteWork.
    std::uint8_t* colour_list() { return palette_work.data(); }
    std::uint8_t* font_work() { return composite.data(); }
};

}  // namespace intro
