// The timeline of `marquee check --timeline`: the pass of each command against the
// scroller's rule (a glyph is taken every 8 / speed passes, the first in pass 1, and the
// commands before a glyph run in the pass that takes it), its time against what a plain
// headless run puts on the display, and its place in the text file.
#include "frontends/timeline.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "frontends/session.hpp"
#include "tests/authoring/project_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// A project in a fresh folder: the base picture, text effect 0 and picture effect 0, so that
// the frame loop starts at once, and whatever `scroller` adds to intro.toml.
struct Project {
    fs::path dir;
    std::unique_ptr<intro::IntroData> data;
    authoring::ScriptText text;

    Project(const std::string& name, const std::string& script,
            const std::string& extra_toml = "") {
        dir = fs::temp_directory_path() / ("marquee-preview-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        testing_project::write(dir / "intro.toml",
                               "[picture]\nfile = \"picture.png\"\n[text]\nfile = \"t.txt\"\n"
                               "[effects]\ntext = 0\npicture_in = 0\n" +
                                   extra_toml);
        testing_project::write_indexed_picture(dir / "picture.png");
        testing_project::write(dir / "t.txt", script);
        auto p = authoring::load_project(dir.string());
        for (const auto& d : p.diagnostics) {
            if (d.severity == authoring::Severity::error) ADD_FAILURE() << d.text();
        }
        data = std::move(p.data);
        auto t = authoring::import_text((dir / "t.txt").string());
        EXPECT_TRUE(t.ok());
        if (t) text = std::move(t.value());
    }
    ~Project() { fs::remove_all(dir); }

    frontends::Timeline timeline(vpc::Nanos limit = vpc::Nanos(600) * 1000000000) const {
        return frontends::make_timeline(*data, &text, limit);
    }
};

struct PassCase {
    const char* name;
    const char* script;
    const char* toml;
    std::vector<std::int64_t> passes;  // of each command, in text order
    std::int64_t end_pass;
};

// Speed s pixels a pass takes a glyph every 8 / s passes: at speed 2 the glyph after k plain
// glyphs (and the commands just before it) comes in pass 4k + 1.
const PassCase pass_cases[] = {
    // k = 0 and k = 2; the end marker after 3 glyphs.
    {"speed2", "[Tc 7]AB[Tc 9]C", "", {1, 9}, 13},
    // Speed 4: a glyph every 2 passes; 3 glyphs before the command.
    {"speed4", "ABC[Tc 1]D", "[scroller]\nspeed = 4\n", {7}, 9},
    // [Ts 2] (8 pixels) takes effect in the shift of its own pass: from C on, one glyph a
    // pass. A and B at 1 and 5, C with [Ts 2] at 9, D at 10, [Tc 3] with E at 11.
    {"speed_change", "AB[Ts 2]CD[Tc 3]E", "", {9, 11}, 12},
    // Two commands in a row run in the same pass as the glyph after them.
    {"adjacent", "A[Tc 1][Tc 2]B", "", {5, 5}, 9},
    // "[[" is one glyph, "[X" drops the bracket and shows X (no command): two glyphs before
    // the command either way.
    {"escaped", "[[A[Tc 1]", "", {9}, 9},
    {"not_a_command", "[XA[Tc 1]", "", {9}, 9},
    // A line break is one space: A, B, space, C before the command.
    {"line_break", "AB\nC[Tc 1]D", "", {17}, 21},
};

class TimelinePasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(TimelinePasses, CommandsRunInThePassOfTheGlyphAfterThem) {
    const PassCase& c = GetParam();
    const Project p(c.name, c.script, c.toml);
    const auto t = p.timeline();
    ASSERT_TRUE(t.reached_end);
    std::vector<std::int64_t> passes;
    for (const auto& cmd : t.commands) passes.push_back(cmd.pass);
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(t.end_pass, c.end_pass);
    // Passes run at 35 a second (a retrace wait of two refreshes each): the time between the
    // first character and the end marker is (end_pass - 1) passes.
    const double pass_s = 2 * 359200 / 25.175e6;
    EXPECT_NEAR(double(t.end_time - t.first_read) / 1e9, double(c.end_pass - 1) * pass_s,
                pass_s / 2);
}

INSTANTIATE_TEST_SUITE_P(Scripts, TimelinePasses, ::testing::ValuesIn(pass_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Timeline, NamesEachCommandWhereItStandsAndWhatItSets) {
    const Project p("places", "Hi [Ts 1]there\n  [Pc 3,63,0,0][Cs 2,5]", "");
    const auto t = p.timeline();
    ASSERT_EQ(t.commands.size(), 3u);
    EXPECT_EQ(t.commands[0].text, "[Ts 1]");
    EXPECT_EQ(t.commands[0].where.line, 1);
    EXPECT_EQ(t.commands[0].where.column, 4);
    EXPECT_EQ(t.commands[0].effect, "speed 4 pixels a pass");
    EXPECT_EQ(t.commands[1].text, "[Pc 3,63,0,0]");
    EXPECT_EQ(t.commands[1].where.line, 2);
    EXPECT_EQ(t.commands[1].where.column, 3);
    EXPECT_EQ(t.commands[1].effect, "palette entry 3 = 63,0,0");
    EXPECT_EQ(t.commands[2].effect, "cycle slot 2: speed 5");
}

// The delay command holds the reader within its pass: the command after it runs in the same
// pass, half a virtual second later.
TEST(Timeline, TimesAreWhenTheCommandsRan) {
    const Project p("delay", "AB[Sw 50][Tc 1]C", "");
    const auto t = p.timeline();
    ASSERT_EQ(t.commands.size(), 2u);
    EXPECT_EQ(t.commands[0].pass, 9);
    EXPECT_EQ(t.commands[1].pass, 9);
    EXPECT_NEAR(double(t.commands[1].time - t.commands[0].time) / 1e9, 0.5, 0.02);
}

// A host that notes the DAC entry 3 of every presented refresh.
class DacWatch final : public vpc::Host {
  public:
    struct Seen {
        vpc::Nanos time;
        std::uint8_t rgb[3];
    };
    std::vector<Seen> seen;
    void present(const vpc::Frame& f) override {
        seen.push_back({f.time, {f.dac[9], f.dac[10], f.dac[11]}});
    }
};

// Against a plain headless run of the same data set: every refresh before the time that the
// timeline gives for [Pc 3,...] shows the picture's entry 3, and the refreshes from one
// refresh after it show the command's colour.
TEST(Timeline, AgreesWithWhatTheHeadlessRunShows) {
    const Project p("dac", "ABCDEFGHIJ[Pc 3,63,0,63]KL", "");
    const auto t = p.timeline();
    ASSERT_EQ(t.commands.size(), 1u);
    ASSERT_EQ(t.commands[0].pass, 41);
    const vpc::Nanos at = t.commands[0].time;

    DacWatch host;
    vpc::Pc pc(host);
    pc.set_time_limit(at + 1000000000);
    auto data = std::make_unique<intro::IntroData>(*p.data);
    auto state = std::make_unique<intro::ProgramState>();
    frontends::run_intro_on(pc, *data, *state);
    const std::uint8_t* before = &p.data->picture.palette[9];
    ASSERT_FALSE(before[0] == 63 && before[1] == 0 && before[2] == 63)
        << "the fixture's entry 3 must differ";
    int changed = 0;
    for (const auto& s : host.seen) {
        const bool is_new = s.rgb[0] == 63 && s.rgb[1] == 0 && s.rgb[2] == 63;
        if (s.time < at) {
            EXPECT_FALSE(is_new) << "at " << s.time << ", before the command at " << at;
        }
        if (s.time > at + 14268123) {
            EXPECT_TRUE(is_new) << "at " << s.time << ", after the command at " << at;
            ++changed;
        }
    }
    EXPECT_GT(changed, 30);
}

TEST(Timeline, SaysWhenTheEndIsNotReachedInTime) {
    // 200 glyphs at 4 passes each take about 23 virtual seconds.
    const Project p("limit", std::string(100, 'A') + "[Tc 1]" + std::string(100, 'B'), "");
    const auto t = p.timeline(vpc::Nanos(5) * 1000000000);
    EXPECT_FALSE(t.reached_end);
    ASSERT_EQ(t.commands.size(), 1u);
    EXPECT_EQ(t.commands[0].pass, 0);
    EXPECT_GT(t.passes_run, 100);
}

}  // namespace
