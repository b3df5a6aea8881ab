// `marquee render` as a user runs it: its files, its determinism and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "intro/embedded.hpp"
#include "intro/record.hpp"
#include "tests/support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::run_marquee;

// Runs marquee's render command through run_marquee and judges it from outside, by exit code,
// printed text and the files it leaves. The Render fixture gives each test a scratch folder that
// exists before the body runs and is deleted afterwards, so nothing carries over between tests.
// Frames are compared byte for byte or counted, figures are parsed out of the printed report, and
// bad input must be refused with code 2.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The process id in the folder's name keeps test processes that run at the same time out of each
// other's files.
class Render : public ::testing::Test {
  protected:
    fs::path dir =
        fs::temp_directory_path() / ("marquee-render-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Render, TwoRunsGiveByteIdenticalFiles) {
    const fs::path a = dir / "a", b = dir / "b";
    for (const fs::path& d : {a, b}) {
        // The speaker log goes beside the frames folder, a.log next to a, so it does not enter the
        // file counts below.
        const Outcome o = run_marquee("render --seconds 5 --frames " + d.string() +
                                      " --speaker-log " + (d.string() + ".log"));
        ASSERT_EQ(o.code, 0) << o.out;
    }
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(a)) files.push_back(e.path().filename());
    // Keeps the comparison from being empty: 5 x 70 is about 350 refreshes, and two runs that both
    // wrote next to nothing would otherwise match.
    ASSERT_GT(files.size(), 300u) << "5 s at 70 Hz";
    std::size_t in_b = 0;
    // The loop below walks only a's names, so an extra file in b would go unseen without this
    // count.
    for (const auto& e : fs::directory_iterator(b)) in_b += e.is_regular_file();
    EXPECT_EQ(files.size(), in_b);
    for (const fs::path& f : files) {
        ASSERT_EQ(slurp(a / f), slurp(b / f)) << f;
    }
    EXPECT_EQ(slurp(a.string() + ".log"), slurp(b.string() + ".log"));
}

TEST_F(Render, ReportsOutputReturnCodeAndTime) {
    const Outcome o = run_marquee("render --seconds 5 --key-at 1");
    ASSERT_EQ(o.code, 0) << o.out;
    // The report shows the byte escaped: the text searched for holds a backslash and an r, not a
    // carriage return.
    EXPECT_NE(o.out.find("standard output: \"\\r\" (1 byte)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("return code: 0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("virtual time: "), std::string::npos) << o.out;
}

TEST_F(Render, StopsAtTheTimeLimitWithoutAKey) {
    const Outcome o = run_marquee("render --seconds 2");
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_NE(o.out.find("return code: none"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("virtual time: 2.000000 s"), std::string::npos) << o.out;
}

// Every Nth of the refreshes the run presented; when the intro ends within the run, then the
// screen it left. A run that --seconds stops has left no screen of its own: it ends with its
// last kept refresh, so the files keep their spacing.
TEST_F(Render, EveryNthRefreshAndTheFinalScreenOfAnIntroThatEnds) {
    const struct {
        const char* args;
        const char* return_code;
        long final_screens;
    } cases[] = {
        {"--seconds 20 --key-at 1 --every 10", "return code: 0", 1},
        {"--seconds 3 --every 10", "return code: none", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // final_screens also names the folder, giving every-1 and every-0. Two cases with the same
        // value would share a folder and spoil the count.
        const fs::path d = dir / ("every-" + std::to_string(c.final_screens));
        const Outcome o = run_marquee(std::string("render ") + c.args + " --frames " + d.string());
        ASSERT_EQ(o.code, 0) << o.out;
        ASSERT_NE(o.out.find(c.return_code), std::string::npos) << o.out;
        const std::size_t at = o.out.find(" refreshes");
        ASSERT_NE(at, std::string::npos) << o.out;
        // The count stands between the last '(' before the word and the word itself: "(210
        // refreshes" yields "210".
        const std::size_t open = o.out.rfind('(', at);
        const long refreshes = std::stol(o.out.substr(open + 1, at - open - 1));
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(d)) n += e.path().extension() == ".png";
        // The division rounds up because the first refresh of each ten is kept, even when the ten
        // is incomplete: 210 refreshes give 21 files, 211 give 22.
        EXPECT_EQ(long(n), (refreshes + 9) / 10 + c.final_screens);
    }
}

TEST_F(Render, BadInputIsAOneLineErrorWithExitCodeTwo) {
    const fs::path notdir = dir / "file";
    // The temporary stream closes at the end of the statement, so the byte is written before
    // marquee starts. The file serves twice: as an input that is no image and as a --frames target
    // that is no folder.
    std::ofstream(notdir) << "x";
    const fs::path bad_image = dir / "bad.mqi";
    // The magic is right here, so the refusal has to come from what follows it.
    std::ofstream(bad_image) << "MQINTRO1 too short";
    // Programs that are not built intros: the data set marker twice, and once but cut short.
    const std::string marker(intro::image_marker.begin(), intro::image_marker.end());
    const fs::path twice = dir / "twice", cut = dir / "cut";
    std::ofstream(twice, std::ios::binary)
        << "ELF" << marker << std::string(intro::intro_data_size, '\0') << marker;
    std::ofstream(cut, std::ios::binary) << "ELF" << marker << std::string(100, '\0');
    const fs::path readonly = dir / "ro";
    fs::create_directories(readonly);
    fs::permissions(readonly, fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string args;
        std::string names;  // what the message must name
    };
    const std::vector<Case> cases = {
        {"render " + (dir / "missing.mqi").string(), (dir / "missing.mqi").string()},
        {"render " + bad_image.string(), bad_image.string()},
        {"render " + notdir.string(), notdir.string()},
        {"render " + twice.string(), twice.string()},
        {"render " + cut.string(), cut.string()},
        {"render /dev/zero", "/dev/zero"},  // endless: refused, not read until memory runs out
        {"render --bogus", "--bogus"},
        {"render --seconds -1", "--seconds"},
        {"render --seconds 1e9", "--seconds"},
        {"render --seconds nan", "--seconds"},
        {"render --seconds abc", "--seconds"},
        {"render --every 0", "--every"},
        {"render --key-at -2", "--key-at"},
        {"render --frames " + notdir.string(), notdir.string()},
        {"render --frames " + (readonly / "sub").string(), (readonly / "sub").string()},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (root && c.args.find("/ro/") != std::string::npos) continue;  // root writes anywhere
        const Outcome o = run_marquee(c.args);
        EXPECT_EQ(o.code, 2) << c.args << "\n" << o.out;
        EXPECT_NE(o.out.find(c.names), std::string::npos) << c.args << "\n" << o.out;
        // Exactly one newline in the whole output, so nothing else, such as a usage text, may come
        // with the message.
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << c.args << "\n" << o.out;
    }
    // check says the same of an input that is no project, image or built intro.
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    for (const fs::path& input :
         {dir / "missing.mqi", bad_image, notdir, twice, empty, dir / "missing.toml"}) {
        EXPECT_EQ(run_marquee("check " + input.string()).code, 2) << input;
        EXPECT_EQ(run_marquee("render " + input.string()).code, 2) << input;
    }
    // Nothing half-written: a refused run leaves no frames folder.
    const Outcome o = run_marquee("render --seconds -1 --frames " + (dir / "never").string());
    EXPECT_EQ(o.code, 2);
    EXPECT_FALSE(fs::exists(dir / "never"));
    // Deleting an entry needs write permission on its folder, so this is given back before
    // TearDown removes the tree.
    fs::permissions(readonly, fs::perms::owner_all);
}

}  // namespace
