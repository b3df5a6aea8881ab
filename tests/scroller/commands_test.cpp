// The scroll text as a script: what each form shows, how arguments are read, what every
// command changes, and texts beyond the limits that must neither hang nor leave the slot.
#include "scroller/commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "scroller/band.hpp"
#include "scroller/glyph.hpp"
#include "tests/scroller/stage.hpp"

namespace {

using stage_test::Stage;
using Kind = test_support::BusEvent::Kind;

// The characters that `glyphs` glyph positions show, as scroll_step takes them; "#" stands
// for the end marker, after which reading starts again from character 0.
std::string shown(Stage& s, int glyphs) {
    // Reads text without placing glyphs in the band, so a test sees just the characters. It has to
    // reset the position at the end marker itself, as scroll_step does, because run_commands only
    // reports the end.
    std::string out;
    for (int i = 0; i < glyphs; ++i) {
        // The first character is read here and handed over. run_commands works through any
        // commands that begin with it and returns the next character to show, or the end.
        const scroller::TextChar t = scroller::run_commands(s.in, scroller::next_text_char(s.in));
        if (t.end) {
            out += '#';
            // One before character 0: the next read steps forward first, and the 16-bit position
            // wraps from 0xFFFF to 0.
            s.data->scroller.text_pos = 0xFFFF;
        } else {
            out += char(t.character);
        }
    }
    return out;
}

// The texts are std::string rather than char pointers because some hold a zero byte, which needs
// an explicit length.
struct FormCase {
    const char* name;
    std::string text;
    std::string shows;
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, ShowTheExpectedGlyphs) {
    const FormCase c = GetParam();
    Stage s;
    scroller::layout_font(s.in);
    s.set_text(c.text);
    // One glyph position is read for each expected character, so a form that swallowed or added a
    // character shifts the rest of the result and fails.
    EXPECT_EQ(shown(s, int(c.shows.size())), c.shows) << c.name;
}

// With "[Tl 12,34]AB" the command takes one argument, 12, and its comma. The character where the
// ']' belongs is then dropped unread, here the 3, so "4]AB" is shown. The literal after \xFF is
// split because the escape would otherwise take the 5 as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Script, Forms,
    ::testing::Values(
        FormCase{"plain text and the end marker", "AB[END]", "AB#AB#"},
        FormCase{"a doubled bracket is one glyph", "[[A[[[[", "[A[["},
        FormCase{"a bracket before a non-letter shows it", "[xA[5", "xA5"},
        FormCase{"a bracket before a zero byte shows glyph 0", std::string("[\0A", 3),
                 std::string("\0A", 2)},
        FormCase{"E N then another letter shows it", "[ENxA", "xA"},
        FormCase{"E then a bracket shows it and reads on as text", "[E[Tc 5]A", "[Tc 5]A"},
        FormCase{"E N D then not a bracket", "[ENDzA", "zA"},
        FormCase{"a lower-case group letter is no group", "[tc 5]A", "tc 5]A"},
        FormCase{"an unknown command letter drops three", "[Tz,5]A", ",5]A"},
        FormCase{"an unknown command letter before a bracket", "[Cq[[A", "[A"},
        FormCase{"an unknown letter before a command", "[Pz[Tc 5]A", "A"},
        FormCase{"a zero command letter is absent", std::string("[S\0Q", 4), "Q"},
        FormCase{"a command takes no glyph position", "A[Tc 9]B", "AB"},
        FormCase{"commands run on one after another", "[Tc 9][Tl 5][[x", "[x"},
        FormCase{"a command right before the end marker", "A[Tc 9][END]B", "A#A"},
        FormCase{"more arguments than the command takes", "[Tl 12,34]AB", "4]AB"},
        FormCase{"any separator",
                 "[Tc\xFF"
                 "5]A[M_0]B",
                 "AB"},
        FormCase{"music takes its separator from the letter position", "[M 0]A[Mx1]B", "AB"}),
    [](const auto& info) {
        // Test names allow only letters, digits and underscores. The cast keeps isalnum defined,
        // since it must not be given a negative char.
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(std::uint8_t(*p)) ? *p : '_';
        return n;
    });

TEST(Forms, TheShippedFormOfPlainTextRunsNoCommand) {
    Stage s;
    std::string text;
    // Lower-case letters only, so there is no bracket before the end marker and nothing that could
    // start a command.
    for (int i = 0; i < 331; ++i) text += char('a' + i % 26);
    s.set_text(text + "[END]");
    const intro::IntroData before = *s.data;
    // Recording begins after the text is set, so an event in the list can come only from reading
    // it.
    s.bus.recording = true;
    // 331 characters, the end marker and the first character of the next round make 333 positions.
    const std::string seen = shown(s, 333);
    EXPECT_EQ(seen, text + "#" + "a");
    EXPECT_TRUE(s.bus.events.empty()) << "no machine operation";
    EXPECT_EQ(s.data->scroller.colour_map, before.scroller.colour_map);
}

// ---------------------------------------------------------------------------------------
// Arguments

struct ArgumentCase {
    // An argument as it stands in the text, the value it must give, and the character that a
    // command would read next, which shows how much was consumed.
    std::string text;
    std::uint16_t value;
    char next;  // the character read after the argument
};

class Arguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, ValueAndWhereReadingGoesOn) {
    const ArgumentCase c = GetParam();
    Stage s;
    s.set_text(c.text);
    EXPECT_EQ(scroller::read_argument(s.in), c.value) << c.text;
    // Reading on is part of the result: a command with several arguments depends on each read
    // stopping at the right character.
    EXPECT_EQ(char(scroller::next_text_char(s.in)), c.next) << c.text;
}

// A comma is consumed, while a ']' is left to be read again, so the command still finds its end.
// Digits count up to the first other character: "1a2]" gives 1, and the rest is skipped up to the
// ']'.
INSTANTIATE_TEST_SUITE_P(
    Script, Arguments,
    ::testing::Values(ArgumentCase{"12ab]x", 12, ']'}, ArgumentCase{"a]x", 0, ']'},
                      ArgumentCase{"0007]x", 7, ']'}, ArgumentCase{"9999,1", 9999, '1'},
                      ArgumentCase{"5,6]", 5, '6'}, ArgumentCase{",5]", 0, '5'},
                      ArgumentCase{"]x", 0, ']'}, ArgumentCase{"1a2]", 1, ']'},
                      // Past four characters: the fifth ends the argument, which keeps the
                      // value of the first four.
                      ArgumentCase{"12345]x", 1234, ']'}, ArgumentCase{"123456]", 1234, '6'},
                      ArgumentCase{"1234]x", 1234, ']'}));

TEST(Arguments, TheBufferHoldsTheCharactersAndTheirEnd) {
    Stage s;
    s.set_text("12a,");
    scroller::read_argument(s.in);
    const intro::ArgumentBuffer& b = s.work->argument;
    // The comma that ended the argument is stored too, behind the characters read.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "12a,");
}

TEST(FindLetter, IndexOfTheFirstMatchOrAbsent) {
    // The index matters, not just whether the letter is found, since it selects the group or
    // command. The search tells upper from lower case, and a zero byte matches nothing.
    EXPECT_EQ(scroller::find_letter(scroller::group_letters, 'C'), 0);
    EXPECT_EQ(scroller::find_letter(scroller::group_letters, 'S'), 4);
    EXPECT_EQ(scroller::find_letter(scroller::text_letters, 'v'), 12);
    EXPECT_EQ(scroller::find_letter(scroller::text_letters, 'm'), 11);
    EXPECT_EQ(scroller::find_letter("abca", 'a'), 0);
    EXPECT_EQ(scroller::find_letter(scroller::group_letters, 'c'), std::nullopt);
    EXPECT_EQ(scroller::find_letter(scroller::group_letters, 0), std::nullopt);
    EXPECT_EQ(scroller::find_letter("", 'a'), std::nullopt);
}

// ---------------------------------------------------------------------------------------
// Commands

void run_text(Stage& s, const std::string& text) {
    // Runs the commands at the start of the text up to the first character that shows. The texts
    // below end in x or another plain character to give the run a place to stop, and the character
    // returned is dropped.
    s.set_text(text);
    scroller::run_commands(s.in, scroller::next_text_char(s.in));
}

TEST(Cycle, EachLetterSetsItsFieldsAndTheCountStays) {
    Stage s;
    intro::CycleSlots& c = s.data->cycle;
    // A value of its own, so that a command which also reset the count would be noticed.
    c.count[3] = 5;
    // The arguments are slot, first, last, mode and speed. The [Cs], [Cd], [Cf] and [Cl] forms
    // below set one of these fields each, after the same slot number.
    run_text(s, "[Cc 3,10,20,1,7]x");
    EXPECT_EQ(c.first[3], 10);
    EXPECT_EQ(c.last[3], 20);
    EXPECT_EQ(c.mode[3], 1);
    EXPECT_EQ(c.speed[3], 7);
    EXPECT_EQ(c.count[3], 5);
    run_text(s, "[Cs 3,200][Cd 3,2][Cf 3,300][Cl 3,4]x");
    // The speed is kept as a signed byte, so 200 becomes 200 - 256 = -56. The first colour is
    // unsigned, so 300 becomes 300 - 256 = 44.
    EXPECT_EQ(c.speed[3], -56) << "a signed byte";
    EXPECT_EQ(c.mode[3], 2);
    EXPECT_EQ(c.first[3], 44) << "300 modulo 256";
    EXPECT_EQ(c.last[3], 4);
    EXPECT_EQ(c.count[3], 5);
    EXPECT_EQ(c.first[4], 21) << "no other slot";
}

TEST(Cycle, ASlotPastFifteenSetsNothing) {
    Stage s;
    const intro::CycleSlots before = s.data->cycle;
    // Slots run from 0 to 15. The arguments of a command with a larger slot must still be read, or
    // their digits would be shown in place of the A.
    s.set_text("[Cc 16,1,2,3,4][Cs 99,1]A");
    EXPECT_EQ(shown(s, 1), "A");
    // Compares the whole structure, so a write past one of its arrays into the next one is caught
    // as well.
    EXPECT_EQ(std::memcmp(&before, &s.data->cycle, sizeof before), 0);
}

// What must stand after one [M] command on a stage where music is on, the note index is 7 and the
// speaker sounds.
struct MusicCase {
    const char* text;
    std::uint8_t music_on;
    std::uint16_t note_index;
    bool speaker_off;
};

TEST(Music, WritesOnlyTheSwitchAndTheNoteIndex) {
    // The argument is cut to a byte, so 258 acts as 2. The value 2 starts the song over: the
    // switch becomes 1, the note index 0xFFFF, and the speaker goes off. Other values are stored
    // in the switch as they are, even 9, and touch nothing else.
    for (const MusicCase c :
         {MusicCase{"[M 2]x", 1, 0xFFFF, true}, MusicCase{"[M 258]x", 1, 0xFFFF, true},
          MusicCase{"[M 0]x", 0, 7, false}, MusicCase{"[M 1]x", 1, 7, false},
          MusicCase{"[M 9]x", 9, 7, false}}) {
        Stage s;
        s.work->music.note_index = 7;
        s.work->music.tick_count = 3;
        s.data->music_on = 1;
        // The speaker must be on first, or switching it off could not be seen. Recording starts
        // after it so that this port write is not taken for one by the command.
        s.machine.speaker_on();
        s.bus.recording = true;
        const intro::MusicState before = s.work->music;
        run_text(s, c.text);
        EXPECT_EQ(s.data->music_on, c.music_on) << c.text;
        EXPECT_EQ(s.work->music.note_index, c.note_index) << c.text;
        EXPECT_EQ(s.work->music.tick_count, before.tick_count);
        EXPECT_EQ(s.work->music.length_ticks, before.length_ticks);
        // Bits 0 and 1 of port 0x61 gate timer 2 and pass its output to the speaker. It counts as
        // off when both are clear.
        EXPECT_EQ((s.pc.port_b() & 3) == 0, c.speaker_off) << c.text;
        bool port_b_written = false;
        for (const auto& e : s.bus.events)
            port_b_written |= e.kind == Kind::out && e.port_or_vector == 0x61;
        EXPECT_EQ(port_b_written, c.speaker_off) << c.text;
    }
}

TEST(PaletteCommands, SetOneEntryAndRestoreFromThePicture) {
    Stage s;
    // Keeps the components within 0 to 63, the range of a 6-bit DAC component, so the values read
    // back equal those stored.
    for (int i = 0; i < 768; ++i)
        s.data->picture.palette[std::size_t(i)] = std::uint8_t((i * 5) % 64);
    run_text(s, "[Pc 7,1,2,3][Pc 300,63,64,65]x");
    EXPECT_EQ(s.dac(7), (std::array<std::uint8_t, 3>{1, 2, 3}));
    // The index 300 becomes 300 - 256 = 44. A DAC component keeps six bits, so 64 reads back as 0
    // and 65 as 1.
    EXPECT_EQ(s.dac(44), (std::array<std::uint8_t, 3>{63, 0, 1}))
        << "index and components as bytes";

    run_text(s, "[Pr 0,256]x");
    for (int i = 0; i < 768; ++i) {
        ASSERT_EQ(s.pc.dac().rgb[std::size_t(i)], s.data->picture.palette[std::size_t(i)]) << i;
    }

    // Past the last entry the count is cut at 255.
    std::vector<std::uint8_t> grey(768, 33);
    // Paints the whole DAC one grey, so that the entries restored next stand out from those left
    // alone.
    s.machine.set_palette_range(0, 256, grey.data());
    // 250 + 20 runs past the 256 entries. Entries 250 to 255 are restored and nothing wraps round
    // to entry 0.
    run_text(s, "[Pr 250,20]x");
    for (int i = 0; i < 256; ++i) {
        const auto want =
            i >= 250 ? std::array<std::uint8_t, 3>{s.data->picture.palette[std::size_t(i) * 3],
                                                   s.data->picture.palette[std::size_t(i) * 3 + 1],
                                                   s.data->picture.palette[std::size_t(i) * 3 + 2]}
                     : std::array<std::uint8_t, 3>{33, 33, 33};
        ASSERT_EQ(s.dac(i), want) << i;
    }
    // A count of 0 restores nothing: entry 5 still has the grey from above.
    run_text(s, "[Pr 5,0]x");
    EXPECT_EQ(s.dac(5), (std::array<std::uint8_t, 3>{33, 33, 33}));
}

TEST(TextCommands, FontHeightAndSpeedRunTheLayout) {
    Stage s;
    auto& sc = s.data->scroller;
    scroller::layout_font(s.in);
    run_text(s, "[Tf 2]x");
    EXPECT_EQ(sc.font_number, 2);
    EXPECT_EQ(sc.cell_height, 16);
    EXPECT_EQ(std::uint32_t(sc.font_source), machine::far_ptr(0xC000, 0x5200));
    run_text(s, "[Td 1]x");
    // Doubling makes the 16 rows of font 2 fill the 32-row cell, so the centring offset is (32 -
    // 32) / 2 = 0.
    EXPECT_EQ(sc.cell_height, 32);
    EXPECT_EQ(sc.glyph_offset, 0);
    // [Tv] sets the offset alone. It lasts only until a command that runs the layout, as [Tf 0]
    // does next: 8 rows doubled are 16, and (32 - 16) / 2 = 8.
    run_text(s, "[Tv 5]x");
    EXPECT_EQ(sc.glyph_offset, 5) << "without layout_font";
    run_text(s, "[Tf 0]x");
    EXPECT_EQ(sc.glyph_offset, 8) << "centred again for the doubled 8-row font";

    // The move covers the 328 columns of a row less the columns shifted out: (328 - 2) / 2 = 163
    // words, (328 - 4) / 2 = 162 and (328 - 8) / 2 = 160. Numbers above 2 give the speed of 2.
    for (const auto& [n, speed, words] :
         {std::tuple{0, 2, 163}, {1, 4, 162}, {2, 8, 160}, {3, 8, 160}}) {
        run_text(s, "[Ts " + std::to_string(n) + "]x");
        EXPECT_EQ(sc.scroll_speed, speed) << n;
        EXPECT_EQ(sc.copy_words, words) << n;
    }
}

TEST(TextCommands, OneColourAndTheWordFields) {
    Stage s;
    auto& sc = s.data->scroller;
    // The colour is cut to a byte, 300 - 256 = 44, while the window and limit fields keep 16 bits.
    // In 65535 the fifth character ends the argument, which leaves 6553, still within a word.
    run_text(s, "[Tc 300][Tl 1000][Tr 65535][Tt 3][Tb 9999]x");
    for (std::uint8_t v : sc.colour_map) ASSERT_EQ(v, 44);
    EXPECT_EQ(sc.window_left, 1000);
    EXPECT_EQ(sc.window_right, 6553) << "an argument keeps its first four characters";
    EXPECT_EQ(sc.band_top, 3);
    EXPECT_EQ(sc.band_bottom, 9999);
    EXPECT_EQ(sc.band_y, 127) << "no command moves the band";
}

TEST(TextCommands, MaskColoursGoInReverse) {
    Stage s;
    // The first argument goes to entry 7 and the last to entry 0. Code that needs a certain entry
    // has to count from the other end of the command.
    run_text(s, "[Tm 1,2,3,4,5,6,7,8]x");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.data->scroller.mask_colours[std::size_t(i)], 8 - i);
}

TEST(TextCommands, BounceModeThreeReverses) {
    struct Case {
        std::uint8_t before;
        const char* text;
        std::uint8_t after;
    };
    // Mode 3 is never stored: it turns 1 into 0 and the other modes tried, even the standing mode
    // 4, into 1. The argument is cut to a byte first, so 259 acts as 3. Values 0, 2 and 4 are
    // stored as they are.
    for (const Case c : {Case{4, "[Tw 3]x", 1}, Case{0, "[Tw 3]x", 1}, Case{1, "[Tw 3]x", 0},
                         Case{2, "[Tw 3]x", 1}, Case{1, "[Tw 259]x", 0}, Case{1, "[Tw 4]x", 4},
                         Case{4, "[Tw 2]x", 2}, Case{4, "[Tw 0]x", 0}}) {
        Stage s;
        s.data->scroller.bounce_mode = c.before;
        run_text(s, c.text);
        EXPECT_EQ(s.data->scroller.bounce_mode, c.after) << int(c.before) << " " << c.text;
    }
}

TEST(ScreenCommands, BlankAndShow) {
    Stage s;
    s.machine.set_video_mode(machine::mode_graphics);
    run_text(s, "[Sb 0]x");
    EXPECT_TRUE(s.pc.vga().screen_blanked());
    // The screen is blank already, so a command that tested the whole word would show it here.
    // Only the low byte counts, and that is 0.
    run_text(s, "[Sb 256]x");
    EXPECT_TRUE(s.pc.vga().screen_blanked()) << "256 tests as 0";
    run_text(s, "[Sb 1]x");
    EXPECT_FALSE(s.pc.vga().screen_blanked());
}

TEST(ScreenCommands, WaitCountsTickChanges) {
    // n + 6 hundredths at 18.2 ticks a second, in whole ticks and at least one.
    for (const auto& [n, ticks] : {std::pair{3, 1}, {0, 1}, {1, 1}, {50, 10}, {100, 19}}) {
        Stage s;
        const std::uint32_t before = s.pc.tick_count();
        run_text(s, "[Sw " + std::to_string(n) + "]x");
        EXPECT_EQ(s.pc.tick_count() - before, std::uint32_t(ticks)) << "wait " << n;
    }
}

// ---------------------------------------------------------------------------------------
// Beyond the limits

TEST(Limits, TextPosPastTheSlotWrapsToTheStart) {
    Stage s;
    s.set_text("AB");  // no end marker
    // Index 6999 is the slot's last character. Reading from 6998 gives this Z, and the step after
    // it goes to character 0.
    s.data->scroll_text[6999] = 'Z';
    s.data->scroller.text_pos = 6998;
    EXPECT_EQ(shown(s, 3), "ZAB");
    // A position far outside the slot also reads from the start, so no value of this field makes a
    // read leave the text.
    s.data->scroller.text_pos = 40000;
    EXPECT_EQ(shown(s, 1), "A");
}

TEST(Limits, ATextOfCommandsAloneEndsItsRunWithoutHanging) {
    Stage s;
    std::string text;
    while (text.size() + 7 <= intro::scroll_text_size) text += "[Tc 5]";
    s.set_text(text);
    // With no end marker in the text, run_commands must stop by a bound of its own, and returning
    // at all is the main check. It reports no end, and the position it leaves must lie inside the
    // slot.
    const scroller::TextChar t = scroller::run_commands(s.in, scroller::next_text_char(s.in));
    EXPECT_FALSE(t.end);
    EXPECT_LT(s.data->scroller.text_pos, intro::scroll_text_size);
}

TEST(Limits, AnArgumentOfDigitsAloneEndsAfterFiveCharacters) {
    Stage s;
    std::string digits(intro::scroll_text_size, '7');
    s.set_text(digits);
    EXPECT_EQ(scroller::read_argument(s.in), 7777);
    // Four digits make the value and the fifth character ends it, so the position stands at index
    // 4. Reading on for as long as digits came would go through the whole slot.
    EXPECT_EQ(s.data->scroller.text_pos, 4);
}

TEST(Limits, LayoutOutOfRange) {
    struct Case {
        const char* name;
        std::uint8_t font;
        std::uint16_t height, selector, speed;
        std::uint16_t cell_height, copy_words;
    };
    // The layout takes odd data and brings it into range: the font number modulo 8, so 11 & 7 = 3,
    // the height to 1 to 16, and the speed to 2, 4 or 8. The word counts show which speed was
    // taken: 163, 162 or 160.
    for (const Case c :
         {Case{"font 11 is row 3", 11, 14, 0, 2, 14, 163},
          Case{"height 0 is 1", 5, 0, 6, 2, 1, 163}, Case{"height 40 is 16", 5, 40, 6, 4, 16, 162},
          Case{"speed 3 moves as 4", 4, 16, 6, 3, 16, 162},
          Case{"speed 0 moves as 2", 4, 16, 6, 0, 16, 163},
          Case{"speed 400 moves as 8", 4, 16, 6, 400, 16, 160}}) {
        Stage s;
        auto& sc = s.data->scroller;
        sc.font_number = c.font;
        // The same mask as the layout applies, so the case's height and selector land in the table
        // row that it will read.
        s.data->font_table.font_heights[c.font & 7] = c.height;
        s.data->font_table.font_selectors[c.font & 7] = c.selector;
        sc.scroll_speed = c.speed;
        scroller::layout_font(s.in);
        EXPECT_EQ(sc.cell_height, c.cell_height) << c.name;
        EXPECT_EQ(sc.copy_words, c.copy_words) << c.name;
        // Offset and height together must fit the 32-row cell, or drawing would leave the strip.
        EXPECT_LE(sc.glyph_offset + sc.cell_height, 32) << c.name;
        scroller::draw_glyph(s.in, 255);
        // Twenty passes with the odd speed stay within the band and keep glyphs 8 apart.
        s.set_text("AAAA[END]");
        for (int p = 0; p < 20; ++p) scroller::scroll_step(s.in);
        // The fill advances by the speed in effect, not the stored one. Staying a multiple of it
        // means the fill meets 8 exactly and the glyphs stay 8 columns apart.
        EXPECT_EQ(sc.column_fill % scroller::band_speed(c.speed), 0) << c.name;
    }
}

TEST(Limits, SelectorZeroForFontsZeroToTwoTakesBankSlotZero) {
    Stage s;
    s.data->scroller.font_number = 1;
    s.data->font_table.font_selectors[1] = 0;
    scroller::layout_font(s.in);
    // The selector picks the bank slot and the font number only the table row, so font 1 with
    // selector 0 reads the first slot.
    EXPECT_EQ(std::uint32_t(s.data->scroller.font_source),
              s.machine.program_address(s.data->font_bank[0].data()));
}

TEST(Limits, AGlyphOffsetPastTheCellDropsTheRowsBeyondIt) {
    Stage s;
    s.set_bank_glyph(0, 14, 'A', std::vector<std::uint8_t>(14, 0xFF));
    scroller::layout_font(s.in);
    // At offset 25 there is room for 32 - 25 = 7 of the 14 rows, at 31 for one, and from 32 on for
    // none. The value 65535 would come out near the top of the cell if the sum of offset and row
    // were cut to 16 bits.
    for (const std::uint16_t offset : {25, 31, 32, 500, 65535}) {
        s.data->scroller.glyph_offset = offset;
        scroller::draw_glyph(s.in, 'A');
        int rows = 0;
        for (int r = 0; r < 34; ++r) rows += s.work->strip[std::size_t(r)][0] != 0;
        EXPECT_EQ(rows, std::max(0, std::min(14, 32 - int(offset)))) << offset;
        // The cell takes strip rows 1 to 32, so the last strip row has to stay blank however far
        // the glyph reaches down.
        for (std::uint8_t b : s.work->strip[33]) EXPECT_EQ(b, 0);
    }
}

TEST(Limits, ThePatternAboveEightIsPatternEight) {
    Stage s;
    // [Ti] takes a pattern number and a first colour, and each map entry is the pattern's value
    // plus that colour. Number 9 has to give pattern 8 instead of reading past the table.
    run_text(s, "[Ti 9,100]x");
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(s.data->scroller.colour_map[std::size_t(i)],
                  100 + scroller::gradient_patterns[8][std::size_t(i)]);
    }
    s.work->colour_list()[18] = 7;
    run_text(s, "[Tg 200,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]AB");
    EXPECT_EQ(s.data->scroller.colour_map[0], 7);
    // run_text already took the A as its shown character, so the next one is B. Had fewer colours
    // been read, the leftover digits would come first.
    EXPECT_EQ(shown(s, 1), "B") << "eighteen colours were read, then A was shown";
}

// The doubled odd-offset form shows the byte after the glyph; after the last glyph of a bank
// font that is the first byte of the slot past the font's 256 glyphs.
TEST(Limits, TheByteAfterTheLastGlyphComesFromTheRestOfItsSlot) {
    Stage s;
    s.data->scroller.double_height = 1;
    // 256 glyphs of 14 bytes take offsets 0 to 3583, so offset 3584 is the first byte behind them,
    // still in the same slot.
    s.data->font_bank[0][256 * 14] = 0xA5;
    scroller::layout_font(s.in);
    // Set after the layout, which would centre the 28 doubled rows at (32 - 28) / 2 = 2. An odd
    // offset is needed for the form under test.
    s.data->scroller.glyph_offset = 3;
    scroller::draw_glyph(s.in, 255);
    // Cell rows 3..30; the last, strip row 31, shows that byte.
    for (int c = 0; c < 8; ++c) {
        // 0xA5 is 10100101 in binary, so columns 0, 2, 5 and 7 must hold text, with the leftmost
        // column in the top bit.
        EXPECT_EQ(s.work->strip[31][std::size_t(c)] != 0, bool(0xA5 & (0x80 >> c))) << c;
    }
}

}  // namespace
