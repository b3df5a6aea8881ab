// The scroll-text checker reads the text as the intro does: forms the intro handles are clean
// or warned about, faults beyond its limits are errors, each at the right place.
#include <gtest/gtest.h>

#include <cstring>

#include "authoring/script_check.hpp"

namespace {

std::vector<std::string> check(const std::string& script, bool with_song = false,
                               void (*tweak)(intro::IntroData&) = nullptr) {
    auto data = std::make_unique<intro::IntroData>(intro::starting_values());
    if (with_song) data->song[20] = 1;
    data->font_bank[0].fill(0xFF);
    if (tweak) tweak(*data);
    const auto text = authoring::convert_text(script, "t.txt");
    EXPECT_TRUE(text.faults.empty());
    data->scroll_text.fill(0);
    std::memcpy(data->scroll_text.data(), text.bytes.data(), text.bytes.size());
    std::memcpy(data->scroll_text.data() + text.bytes.size(), "[END]", 5);
    std::vector<std::string> out;
    for (const auto& d : authoring::check_script(*data, text)) out.push_back(d.text());
    return out;
}

using Lines = std::vector<std::string>;

TEST(ScriptCheck, FormsThatTheIntroReadsAsIntendedAreClean) {
    const char* clean[] = {
        "plain text",
        "[[ a bracket",
        "[Tf 0][Td 1][Ts 3][Tc 255][Ti 8,250][Tw 3][Tl 0][Tr 320][Tt 0][Tb 167][Tm "
        "1,2,3,4,5,6,7,9999][Tv 0]x",
        "[Cc 15,250,3,1,200][Cs 0,255][Cd 0,2][Cf 0,0][Cl 0,255]x",
        "[Pc 255,63,0,63][Pr 0,256][Sb 0][Sb 1][Sw 9999]x",
        "[Tg 2,1,2,3,4,5,6,7,8]x",
        "the text ends with a command[Tc 40]",
        "[Tf 1][Tv 18][Tf 2]x",  // 14 + 18 = 32 fits; the next font centres again
    };
    for (const char* s : clean) EXPECT_EQ(check(s), Lines{}) << s;
    EXPECT_EQ(check("[M 1]x[M 0][M 2]", true), Lines{});
}

TEST(ScriptCheck, LegalButSurprisingFormsAreWarnings) {
    EXPECT_EQ(
        check("a[x"),
        Lines{"t.txt:1:2: warning: unknown group letter 'x' after \"[\": the intro drops the \"[\" "
              "and shows the rest as text; write \"[[\" for a bracket"});
    EXPECT_EQ(
        check("[ENx"),
        Lines{"t.txt:1:1: warning: \"[E\" does not go on to \"[END]\": the intro drops what was "
              "read and shows 'x'"});
    EXPECT_EQ(
        check("[Tc 1a]"),
        Lines{"t.txt:1:5: warning: [Tc] argument \"1a\" is not a number; the intro reads it as 1"});
    EXPECT_EQ(check("[Tf 0]\xc3\xa9"),  // é is code 130, past the 8x8 ROM set
              Lines{"t.txt:1:7: warning: code 130 is drawn in font 0, the 8x8 ROM set, which has "
                    "glyphs for codes 0..127 only"});
    EXPECT_EQ(
        check("[Tf 4]x", false, [](intro::IntroData& d) { d.font_table.font_selectors[4] = 0; }),
        Lines{"t.txt:1:1: warning: [Tf] font 4 draws from bank slot 1, which holds no font; its "
              "glyphs are blank"});
}

TEST(ScriptCheck, FaultsBeyondTheLimitsAreErrorsAtTheirPlace) {
    const struct {
        const char* script;
        Lines expected;
    } cases[] = {
        {"[Tc 1,2]x",
         {"t.txt:1:1: error: [Tc] takes 1 argument, but gets more; the intro shows the rest as "
          "text"}},
        {"[Cc 1,2]x", {"t.txt:1:1: error: [Cc] takes 5 arguments, but gets 2"}},
        {"[Tc ]x", {"t.txt:1:5: error: [Tc] has an empty argument"}},
        {"[Cs 16,1]x", {"t.txt:1:5: error: [Cs] slot 16 is out of range 0..15"}},
        {"[Pc 1,64,0,0]x", {"t.txt:1:7: error: [Pc] red 64 is out of range 0..63"}},
        {"[Pr 200,57]x",
         {"t.txt:1:9: error: [Pr] count 57 is out of range: at least 1, and first + count at most "
          "256"}},
        {"[Ts 4]x", {"t.txt:1:5: error: [Ts] speed 4 is out of range 0..3"}},
        {"[Ti 9,0]x", {"t.txt:1:5: error: [Ti] pattern 9 is out of range 0..8"}},
        {"[Tr 321]x",
         {"t.txt:1:1: error: the window 169..321 is out of range: window_left < window_right <= "
          "320"}},
        // Commands between two glyphs run together: only the state at the glyph counts.
        {"[Tl 300][Tr 310]x", {}},
        {"[Tb 168][Tw 0]x",
         {"t.txt:1:9: error: the band moves with band_bottom 168; a moving band needs band_bottom "
          "<= 167 to stay on the screen"}},
        {"[Td 1][Tv 5]x",
         {"t.txt:1:7: error: [Tv] glyph offset 5 puts a glyph of 28 rows past the 32-row cell "
          "(offset + height must be at most 32)"}},
        {"x\n[Tf 8]y", {"t.txt:2:5: error: [Tf] font 8 is out of range 0..7"}},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.script), c.expected) << c.script;
}

TEST(ScriptCheck, TheSecondPassStartsFromTheSettingsTheFirstLeft) {
    EXPECT_EQ(check("a[Tl 10]b[Tl 0]c"), Lines{});
    // Fine on the first pass; when the text starts again the window is 0..50, and [Tl 100]
    // then empties it.
    EXPECT_EQ(check("a[Tl 100]b[Tr 50][Tl 0]c"),
              Lines{"t.txt:1:2: error: the window 100..50 is out of range: window_left < "
                    "window_right <= 320"});
}

}  // namespace
