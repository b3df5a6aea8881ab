// `marquee check` and the intro read a scroll text alike: every command that the checker
// reports is one that the intro runs, at the same text position, with the same arguments.
// The intro's side is its own run of the text, glyph by glyph as the band takes it, through
// two passes; the checker's is check_script's list of what its first pass read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "authoring/script_check.hpp"
#include "music/song.hpp"
#include "scroller/commands.hpp"
#include "tests/scroller/stage.hpp"
#include "tests/support/script_data.hpp"

namespace {

using stage_test::Stage;

struct Ran : scroller::NoObserver {
    std::vector<scroller::Command> commands;
    void command(const scroller::Command& c) { commands.push_back(c); }
};

// The commands of the intro's first pass through `script`, read as the band reads it.
std::vector<scroller::Command> intro_run(const std::string& script) {
    Stage s;
    s.show_picture();
    s.set_text(script + intro::end_marker);
    Ran ran;
    for (int glyph = 0; glyph < 4 * int(intro::scroll_text_size); ++glyph) {
        const scroller::TextChar t =
            scroller::run_commands(s.in, scroller::next_text_char(s.in), ran);
        if (t.end) break;
    }
    return ran.commands;
}

std::vector<scroller::Command> checked(const std::string& script) {
    test_support::ScriptData s = test_support::script_data(script);
    music::write_note_count(s.data->song, 1);  // a song, so that [M] is no error
    std::vector<scroller::Command> commands;
    authoring::check_script(*s.data, s.text, &commands);
    return commands;
}

std::string describe(const scroller::Command& c) {
    std::string s = std::string(1, scroller::group_letters[int(c.group)]) +
                    scroller::command_letters[int(c.group)][c.letter] + " at " +
                    std::to_string(c.open) + ".." + std::to_string(c.close) + ":";
    for (int i = 0; i < c.count; ++i) s += " " + std::to_string(c.args[i]);
    return s;
}

std::vector<std::string> described(const std::vector<scroller::Command>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(describe(c));
    return out;
}

TEST(CheckAgreesWithTheIntro, EveryCommandCheckReportsRanInTheIntroAtTheSamePlace) {
    const char* scripts[] = {
        "plain text, no command",
        "[Tf 0][Td 1][Ts 3][Tc 255][Ti 8,237][Tw 3][Tl 0][Tr 320][Tt 0][Tb 167][Tm "
        "1,2,3,4,5,6,7,9999][Tv 0]x",
        "[Cc 15,250,3,1,200][Cs 0,255][Cd 0,2][Cf 0,0][Cl 0,255]x",
        "[Pc 255,63,0,63][Pr 0,256][Sb 0][Sb 1][Sw 1]x[M 1]y[M 0]",
        "[Tg 2,1,2,3,4,5,6,7,8]x[Tg 0,1,2]y[Tg 12,224,225]z",  // too few colours: the ']' again
        "[Tc 1,2]x[Cc 1,2]y[Tc ]z",                            // too many, too few, empty
        "[Sw 12345]x[Tc 123456]y",                             // an argument runs on
        "[[ a bracket [x an unknown group [Tz 5] an unknown letter [ENx",
        "[T1f 3]x[M1]y[Tf,5]",  // a digit, none and a comma where the separator goes
        "a[Tl 100]b[Tr 50][Tl 0]c",
        "[Ts 1][Tc 9][Ti 4,100][Tg 8,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]end",
    };
    std::size_t commands = 0;
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const auto check = described(checked(script));
        const auto intro = described(intro_run(script));
        EXPECT_EQ(check, intro);
        commands += intro.size();
    }
    EXPECT_GT(commands, 40u);
}

}  // namespace
