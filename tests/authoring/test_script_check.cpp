// The scroll-text checker reads the text as the intro does: forms the intro handles are clean
// or warned about, faults beyond its limits are errors, each at the right place.
#include <gtest/gtest.h>

#include <cstring>

#include "authoring/script_check.hpp"
#include "scroller/glyph.hpp"
#include "tests/support/script_data.hpp"

namespace {

std::vector<std::string> check(const std::string& script, bool with_song = false,
                               void (*tweak)(intro::IntroData&) = nullptr) {
    test_support::ScriptData s = test_support::script_data(script);
    if (with_song) s.data->song[20] = 1;
    s.data->font_bank[0].fill(0xFF);
    if (tweak) tweak(*s.data);
    std::vector<std::string> out;
    for (const auto& d : authoring::check_script(*s.data, s.text)) out.push_back(d.text());
    return out;
}

using Lines = std::vector<std::string>;

TEST(ScriptCheck, FormsThatTheIntroReadsAsIntendedAreClean) {
    const char* clean[] = {
        "plain text",
        "[[ a bracket",
        "[Tf 0][Td 1][Ts 3][Tc 255][Ti 8,237][Tw 3][Tl 0][Tr 320][Tt 0][Tb 167][Tm "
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

// Arguments that the intro reads without fault but whose result is invisible, frozen or off
// the screen: each script gets a finding that says what the reader will see.
TEST(ScriptCheck, ResultsThatWouldNotBeSeenAreFlagged) {
    struct Case {
        std::string script;
        std::string finding;  // a part of one of its findings
    };
    std::vector<Case> cases;
    // Every pattern with one colour too few: the intro reads the missing one as colour 0.
    for (int p = 0; p < scroller::pattern_count; ++p) {
        const int n = scroller::pattern_lengths[std::size_t(p)];
        std::string script = "[Tg " + std::to_string(p);
        for (int i = 0; i < n - 1; ++i) script += ",200";
        cases.push_back({script + "]x", "t.txt:1:1: error: [Tg] pattern " + std::to_string(p) +
                                            " takes " + std::to_string(n) + " colours, but gets " +
                                            std::to_string(n - 1) +
                                            "; the intro reads each "
                                            "missing one as colour 0"});
    }
    const Case more[] = {
        {"[Tg 12,224,225]x", "[Tg] pattern 12 is out of range 0..8"},
        {"[Tg 1,224,225]x", "[Tg] pattern 1 takes 32 colours, but gets 2"},
        {"[Tc 0]x", "t.txt:1:5: warning: [Tc] sets every entry to colour 0, which draws nothing"},
        {"[Ti 8,250]x", "[Ti] pattern 8 from colour 250 runs past 255: entry 6 wraps to colour 0"},
        {"[Ti 8,0]x", "[Ti] pattern 8 starts its entry 0 with colour 0"},
        {"[Tg 2,9,1,0,3,4,5,6,7]x", "t.txt:1:11: warning: [Tg] pattern 2 entry 2 is colour 0"},
        {"a[Sb 0]b", "t.txt:1:2: warning: [Sb] turns the screen off and no [Sb 1] follows"},
        {"[Tw 7]x", "[Tw] mode 7 is no bounce mode"},
        {"[Tt 100][Tb 101][Tw 0]x",
         "the band has no room to move between band_top 100 and "
         "band_bottom 101: it stands still"},
        {"[Cc 0,5,5,0,1]x", "cycle slot 0 has first and last entry 5: each step rotates all 256"},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const Case& c : cases) {
        const Lines found = check(c.script);
        bool has = false;
        for (const auto& line : found) has = has || line.find(c.finding) != std::string::npos;
        EXPECT_TRUE(has) << c.script << "\nwants: " << c.finding << "\nfound:\n"
                         << testing::PrintToString(found);
    }
    // The same arguments where the result is seen stay clean.
    for (const char* clean : {"[Tc 1]x", "[Ti 8,237]x", "[Ti 1,0]x", "a[Sb 0]b[Sb 1]c",
                              "[Tt 100][Tb 102][Tw 0]x", "[Cc 0,5,6,0,1]x", "[Cc 0,5,5,2,1]x"})
        EXPECT_EQ(check(clean), Lines{}) << clean;
}

TEST(ScriptCheck, TheSecondPassStartsFromTheSettingsTheFirstLeft) {
    EXPECT_EQ(check("a[Tl 10]b[Tl 0]c"), Lines{});
    // Fine on the first pass; when the text starts again the window is 0..50, and [Tl 100]
    // then empties it.
    EXPECT_EQ(check("a[Tl 100]b[Tr 50][Tl 0]c"),
              Lines{"t.txt:1:2: error: the window 100..50 is out of range: window_left < "
                    "window_right <= 320"});
}

// The editor's hover help comes from check's table: every command the reader knows says what
// it does, in a sentence.
TEST(ScriptCheck, EveryCommandSaysWhatItDoes) {
    for (int g = 0; g < scroller::group_count; ++g) {
        const char* letters = scroller::command_letters[g];
        const int count = letters[0] ? int(std::strlen(letters)) : 1;
        for (int l = 0; l < count; ++l) {
            const std::string help = authoring::command_help(g, l);
            EXPECT_GT(help.size(), 10u) << scroller::group_letters[g] << letters[l];
            EXPECT_EQ(help.back(), '.') << help;
        }
    }
}

}  // namespace
