// IntroData: the one data set of an intro and, while it runs, its live state.
//
// The record is its own byte image: every field sits at a fixed offset, words are stored low
// byte first, and there is no padding. The same bytes are the `.mqi` image on disk and the
// instance built into the intro binary, so nothing is ever converted between the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace intro {

// A 16-bit little-endian word, stored as two bytes so the record has the same layout on every
// host. Converts to and from uint16_t; arithmetic wraps at 16 bits as on the original machine.
struct Le16 {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;

    constexpr operator std::uint16_t() const { return std::uint16_t(lo | (hi << 8)); }
    constexpr Le16& operator=(std::uint16_t v) {
        lo = std::uint8_t(v);
        hi = std::uint8_t(v >> 8);
        return *this;
    }
    constexpr Le16& operator+=(int v) { return *this = std::uint16_t(std::uint16_t(*this) + v); }
    constexpr Le16& operator-=(int v) { return *this = std::uint16_t(std::uint16_t(*this) - v); }
};

// A signed 16-bit little-endian word.
struct Le16s {
    std::uint8_t lo = 0;
    std::uint8_t hi = 0;

    constexpr operator std::int16_t() const { return std::int16_t(std::uint16_t(lo | (hi << 8))); }
    constexpr Le16s& operator=(std::int16_t v) {
        lo = std::uint8_t(std::uint16_t(v));
        hi = std::uint8_t(std::uint16_t(v) >> 8);
        return *this;
    }
    constexpr Le16s& operator+=(int v) { return *this = std::int16_t(std::int16_t(*this) + v); }
};

// A 32-bit little-endian address (a far pointer, segment in the high word).
struct Le32 {
    std::uint8_t b[4] = {};

    constexpr operator std::uint32_t() const {
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24;
    }
    constexpr Le32& operator=(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(v >> (8 * i));
        return *this;
    }
};

inline constexpr int cycle_slot_count = 16;
inline constexpr int mask_colour_count = 8;
inline constexpr int font_count = 8;
inline constexpr int font_bank_slots = 5;
inline constexpr std::size_t font_bank_slot_size = 4096;
inline constexpr std::size_t song_size = 10000;
inline constexpr std::size_t scroll_text_size = 7000;
inline constexpr int picture_width = 320;
inline constexpr int picture_height = 200;
inline constexpr std::size_t picture_pixel_count = 64000;
inline constexpr std::size_t palette_size = 768;

// The effect numbers. text_effect: how the starting text screen goes.
enum TextEffect : std::uint8_t { text_none, text_fade, text_slide_right, text_slide_left };
inline constexpr int text_effect_count = 4;
// picture_in_effect and picture_out_effect: 0 instant, 1..8 row and column wipes, 9 a fade
// in from black, 10 a fade to black with the scroll text running (coming in, 10 runs as 9).
enum PictureEffect : std::uint8_t { picture_fade_in = 9, picture_fade_out_scrolling = 10 };
inline constexpr int picture_effect_count = 11;

// ScrollerState::bounce_mode. Any other value moves the band up as bounce_up does;
// bounce_reverse is what [Tw 3] asks for (up becomes down and the other way round).
enum BounceMode : std::uint8_t { bounce_down, bounce_up, bounce_reverse = 3, bounce_still };

// CycleSlots::mode. Any other value cycles up as cycle_up does.
enum CycleMode : std::uint8_t { cycle_up, cycle_down, cycle_off };

// FontTable::font_selectors: 0 a FontBank slot, otherwise the ROM character set that the
// BIOS font service (INT 10h AX=1130h) gives for that BH.
enum FontSelector : std::uint8_t {
    font_bank_selector = 0,
    rom_8x14_selector = 2,
    rom_8x8_selector = 3,
    rom_8x16_selector = 6
};
// The data set's fonts as it starts: the three ROM sets and the bank font of slot 0 (font 3).
inline constexpr std::uint16_t default_font_selectors[font_count] = {
    rom_8x8_selector,  rom_8x14_selector, rom_8x16_selector, font_bank_selector,
    rom_8x16_selector, rom_8x16_selector, rom_8x16_selector, rom_8x16_selector};
inline constexpr std::uint16_t default_font_heights[font_count] = {8, 14, 16, 14, 16, 16, 16, 16};

// A MaskColours entry above 255 matches no colour; an unused entry holds this one.
inline constexpr std::uint16_t no_mask_colour = 277;

// Sixteen colour-cycling slots, stored as five arrays; slot i is element i of each.
struct CycleSlots {
    std::uint8_t first[cycle_slot_count];
    std::uint8_t last[cycle_slot_count];
    std::int8_t speed[cycle_slot_count];
    std::uint8_t mode[cycle_slot_count];
    std::int8_t count[cycle_slot_count];
};

using Song = std::array<std::uint8_t, song_size>;
using ColourMap = std::array<std::uint8_t, 256>;
using MaskColours = std::array<Le16, mask_colour_count>;
using ScrollText = std::array<std::uint8_t, scroll_text_size>;
using Palette = std::array<std::uint8_t, palette_size>;

struct ScrollerState {
    Le16 band_y;
    Le16 band_top;
    Le16 band_bottom;
    Le16 window_left;
    Le16 window_right;
    std::uint8_t bounce_mode;
    ColourMap colour_map;
    Le16 scroll_speed;
    Le16 copy_words;
    Le16s column_fill;
    Le16 glyph_offset;
    std::uint8_t font_number;
    Le32 font_source;
    std::uint8_t double_height;
    Le16 cell_height;
    MaskColours mask_colours;
    Le16 text_pos;
};

struct FontTable {
    Le16 font_heights[font_count];
    Le16 font_selectors[font_count];
};

using FontBank = std::array<std::array<std::uint8_t, font_bank_slot_size>, font_bank_slots>;

struct Picture {
    Palette palette;
    std::array<std::uint8_t, picture_pixel_count> pixels;
};

struct IntroData {
    std::uint8_t text_effect;
    std::uint8_t picture_in_effect;
    std::uint8_t picture_out_effect;
    CycleSlots cycle;
    std::uint8_t music_on;
    Song song;
    ScrollerState scroller;
    ScrollText scroll_text;
    FontTable font_table;
    FontBank font_bank;
    Picture picture;
};

inline constexpr std::size_t intro_data_size = 102665;

static_assert(alignof(IntroData) == 1, "the record must have no padding");
static_assert(sizeof(IntroData) == intro_data_size);
static_assert(offsetof(IntroData, text_effect) == 0);
static_assert(offsetof(IntroData, picture_in_effect) == 1);
static_assert(offsetof(IntroData, picture_out_effect) == 2);
static_assert(offsetof(IntroData, cycle) == 3);
static_assert(offsetof(IntroData, cycle) + offsetof(CycleSlots, last) == 19);
static_assert(offsetof(IntroData, cycle) + offsetof(CycleSlots, speed) == 35);
static_assert(offsetof(IntroData, cycle) + offsetof(CycleSlots, mode) == 51);
static_assert(offsetof(IntroData, cycle) + offsetof(CycleSlots, count) == 67);
static_assert(offsetof(IntroData, music_on) == 83);
static_assert(offsetof(IntroData, song) == 84);
static_assert(offsetof(IntroData, scroller) == 10084);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, bounce_mode) == 10094);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, colour_map) == 10095);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, scroll_speed) == 10351);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, copy_words) == 10353);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, column_fill) == 10355);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, glyph_offset) == 10357);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, font_number) == 10359);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, font_source) == 10360);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, double_height) == 10364);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, cell_height) == 10365);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, mask_colours) == 10367);
static_assert(offsetof(IntroData, scroller) + offsetof(ScrollerState, text_pos) == 10383);
static_assert(offsetof(IntroData, scroll_text) == 10385);
static_assert(offsetof(IntroData, font_table) == 17385);
static_assert(offsetof(IntroData, font_table) + offsetof(FontTable, font_selectors) == 17401);
static_assert(offsetof(IntroData, font_bank) == 17417);
static_assert(offsetof(IntroData, picture) == 37897);
static_assert(offsetof(IntroData, picture) + offsetof(Picture, pixels) == 38665);

// The record with every starting value of the data set. Picture, bank font and scroll text are
// left blank here; a shipped or imported data set fills them.
IntroData starting_values();

// The end marker of the scroll text.
inline constexpr char end_marker[] = "[END]";

}  // namespace intro
