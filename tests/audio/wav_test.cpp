// `marquee render --wav` as a user runs it, the WAV writer's refusals, and the speaker log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontends/headless/speaker_log.hpp"
#include "frontends/headless/wav_writer.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"
#include "tests/music/tune.hpp"
#include "tests/support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;
using test_support::run_marquee;

class WavCommand : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() / ("marquee-wav-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
};

TEST_F(WavCommand, WritesTheTuneNextToTheSpeakerLog) {
    auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
    tune_data::write_tune_data(*data, true);
    const fs::path image = dir / "tune.mqi";
    ASSERT_TRUE(intro::write_image(image.string(), *data));
    const fs::path wav = dir / "tune.wav", log = dir / "tune.log";
    const Outcome o = run_marquee("render " + image.string() + " --seconds 4 --wav " +
                                  wav.string() + " --speaker-log " + log.string());
    ASSERT_EQ(o.code, 0) << o.out;
    // The 44-byte header and 4 s of 16-bit mono samples: 384044 bytes in all.
    EXPECT_EQ(fs::file_size(wav), 44u + 4u * 48000u * 2u);
    EXPECT_FALSE(fs::exists(wav.string() + ".part"));
    std::ifstream in(log);
    std::string line;
    // Counts the log lines whose middle field is 1, as in "0.001500 1 2711", which are the lines
    // where a tone begins or changes.
    int sounding = 0;
    while (std::getline(in, line)) sounding += line.find(" 1 ") != std::string::npos;
    EXPECT_GE(sounding, 3) << "the first notes of the tune";
}

TEST_F(WavCommand, BadPathIsAOneLineErrorAndNoFile) {
    const fs::path readonly = dir / "ro";
    fs::create_directories(readonly);
    // Without the write permission no file can be created in the directory, though it can still be
    // entered and listed.
    fs::permissions(readonly, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    struct Case {
        std::string wav;
        std::string seconds;
    };
    // The last path is fine but the length is not: 50000 s at 96000 bytes a second are 4.8 billion
    // bytes, more than the 32-bit sizes in a WAV header can express.
    const std::vector<Case> cases = {
        {(dir / "missing" / "x.wav").string(), "1"},
        {folder.string(), "1"},
        {(readonly / "x.wav").string(), "1"},
        {(dir / "long.wav").string(), "50000"},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        if (root && c.wav.find("/ro/") != std::string::npos) continue;  // root writes anywhere
        const fs::path log = dir / "log.txt";
        const Outcome o = run_marquee("render --seconds " + c.seconds + " --wav " + c.wav +
                                      " --speaker-log " + log.string());
        EXPECT_EQ(o.code, 2) << c.wav << "\n" << o.out;
        EXPECT_NE(o.out.find(c.wav), std::string::npos) << o.out;
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
        EXPECT_FALSE(fs::exists(c.wav + ".part"));
        // The folder was there before the run, so only the other paths must be absent afterwards.
        if (c.wav != folder.string()) {
            EXPECT_FALSE(fs::exists(c.wav)) << c.wav;
        }
        // The WAV path and length must be refused before the speaker log is created, or an empty
        // log would stay behind.
        EXPECT_FALSE(fs::exists(log)) << "a refused run writes nothing";
    }
}

// The writer goes out of scope at the end of the inner block without being finished, and its
// destructor has to clean up. Checking that the whole directory is empty covers the WAV and any
// temporary file alike.
TEST_F(WavCommand, WriterDroppedBeforeFinishLeavesNothing) {
    const fs::path wav = dir / "dropped.wav";
    {
        frontends::headless::WavWriter w;
        ASSERT_EQ(w.open(wav.string(), 48000), "");
        const std::int16_t s[3] = {1, -1, 2};
        w.write(s, 3);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

// The speaker log: a line when what the speaker plays changes (sounding or not, or the tone
// while sounding), none for a count loaded in silence until the speaker sounds.
TEST(SpeakerLog, OneLinePerChangeOfWhatIsPlayed) {
    struct Step {
        vpc::Nanos time;
        std::uint8_t port_b;
        std::uint16_t divisor;
        bool reloaded;
        // The exact text expected for this event; empty when what is heard does not change.
        const char* line;
    };
    // The times are rounded to whole microseconds: 1500499 ns gives 0.001500 and 1234567890 ns
    // gives 1.234568. The speaker counts as sounding only with both low bits of port_b set, so
    // 0x01 and 0x02 are logged as 0, and going from 0x01 to 0x00 gives no line because it was
    // already silent.
    const Step steps[] = {
        {1000, 0x00, 2711, true, ""},
        {1500499, 0x03, 2711, false, "0.001500 1 2711\n"},
        {2000000, 0x03, 2711, true, ""},                // the same tone again
        {3000000, 0x03, 75, true, "0.003000 1 75\n"},   // a new tone while sounding
        {4000000, 0x01, 75, false, "0.004000 0 75\n"},  // gate without data: silent
        {5000000, 0x00, 75, false, ""},
        {6000000, 0x00, 36156, true, ""},
        {1234567890, 0x03, 36156, false, "1.234568 1 36156\n"},
        {1300000000, 0x02, 36156, false, "1.300000 0 36156\n"},
    };
    // One log takes all the steps, since each line depends on the state the earlier events left;
    // the steps can't be reordered or run alone.
    frontends::headless::SpeakerLog log;
    for (const Step& s : steps) {
        vpc::SpeakerEvent e;
        e.time = s.time;
        e.port_b = s.port_b;
        e.divisor = s.divisor;
        e.reloaded = s.reloaded;
        EXPECT_EQ(log.line_for(e), s.line) << s.time;
    }
}

}  // namespace
