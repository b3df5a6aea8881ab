// The raw-picture stream that feeds the MP4's encoder: its bytes against a hand-made fixture,
// and what ffmpeg reads from it, through a pipe and from a file.
#include "frontends/headless/mkv_stream.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless/yuv_feed.hpp"
#include "tests/support/run_command.hpp"

namespace fs = std::filesystem;
namespace mkv = frontends::headless::mkv;

namespace {

using test_support::run_command;

// The bytes of a .hex fixture: hex pairs, '#' to the line's end a comment.
std::vector<std::uint8_t> read_hex(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string w;
        while (words >> w) bytes.push_back(std::uint8_t(std::stoul(w, nullptr, 16)));
    }
    return bytes;
}

std::vector<std::uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MkvStream, BytesAreTheHandMadeFixtures) {
    std::vector<std::uint8_t> s = mkv::stream_header(4, 2);
    const std::uint64_t starts[] = {0, 28536}, durations[] = {28536, 14268};
    for (int i = 0; i < 2; ++i) {
        const auto h = mkv::picture_header(starts[i], durations[i], 12);
        s.insert(s.end(), h.begin(), h.end());
        for (int b = 0; b < 12; ++b) s.push_back(std::uint8_t(16 * i + b));
    }
    const std::vector<std::uint8_t> want =
        read_hex(fs::path(MARQUEE_SOURCE_DIR) / "tests/frontends/data/tiny.mkv.hex");
    ASSERT_EQ(want.size(), 550u);  // the fixture read whole
    EXPECT_EQ(s, want);
}

bool have_ffmpeg() {
    return run_command("ffmpeg -version").code == 0 && run_command("ffprobe -version").code == 0;
}

class Feed : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() / ("marquee-mkv-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// A graphics refresh all of DAC entry 0, in the colour `rgb` (six bits each).
struct Solid {
    std::array<std::uint8_t, 768> dac{};
    std::array<std::uint8_t, 64000> pixels{};
    vpc::Frame frame(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        dac[0] = r;
        dac[1] = g;
        dac[2] = b;
        vpc::Frame f;
        f.kind = vpc::Frame::Kind::graphics;
        f.mode = vpc::VideoMode::graphics;
        f.dac = dac.data();
        f.pixels = pixels.data();
        return f;
    }
};

// Black for 2 frames, green for 1, greys replaced before any frame shows them, red for 3:
// ffmpeg repeats each picture at the constant rate into exactly those 6 frames, whether the
// stream came through a pipe (the pictures' pages) or was written to a file (plain writes).
// The pipe's reader takes 64 KB at a time and then pauses, so the pipe still holds a picture's
// pages while the later ones come: a frame showing any other picture's bytes is not uniform.
TEST_F(Feed, FfmpegRepeatsEachPictureForTheFramesItLasts) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    constexpr int W = 640, H = 480;
    constexpr std::size_t frame_bytes = W * H * 3 / 2;
    struct Case {
        std::int64_t num, den;
        const char* rate;
        const char* packets;  // start and duration of each picture sent, microseconds
        bool pipe;
    };
    // Starts: frame k at k * den / num seconds, rounded to the microsecond by hand.
    const Case cases[] = {
        {25175000, 359200, "25175000/359200", "0,28536\n28536,14268\n42804,42805\n", true},
        {25175000, 359200, "25175000/359200", "0,28536\n28536,14268\n42804,42805\n", false},
        {60, 1, "60", "0,33333\n33333,16667\n50000,50000\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + (c.pipe ? " through a pipe" : " to a file"));
        const fs::path stream = dir / "s.mkv", raw = dir / "s.raw";
        fs::remove(stream);
        frontends::headless::YuvFeed feed;
        const std::string slow_reader =
            "while [ $(dd bs=65536 count=1 iflag=fullblock status=none | tee -a " +
            stream.string() + " | wc -c) -gt 0 ]; do sleep 0.02; done";
        std::FILE* out =
            c.pipe ? ::popen(slow_reader.c_str(), "w") : std::fopen(stream.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        Solid black, green, greys[4], red;
        feed.start(::fileno(out), W, H, c.num, c.den);
        feed.repeat(5);  // nothing is shown yet: no frames
        feed.show(vpc::Frame{});
        feed.repeat(2);
        feed.show(green.frame(0, 63, 0));
        feed.repeat(1);
        for (int i = 0; i < 4; ++i) {
            const auto level = std::uint8_t(10 + 10 * i);
            feed.show(greys[i].frame(level, level, level));
        }
        feed.show(red.frame(63, 0, 0));
        feed.repeat(1);
        feed.repeat(2);
        EXPECT_EQ(feed.frames(), 6);
        EXPECT_EQ(feed.finish(), "");
        ASSERT_EQ(c.pipe ? ::pclose(out) : std::fclose(out), 0);

        const test_support::Outcome probe = run_command(
            "ffprobe -v error -show_entries packet=pts,duration -of csv=p=0 " + stream.string());
        EXPECT_EQ(probe.code, 0) << probe.out;
        EXPECT_EQ(probe.out, c.packets);
        const test_support::Outcome dec = run_command(
            std::string("ffmpeg -v error -nostdin -y -f matroska -i ") + stream.string() +
            " -fps_mode cfr -r " + c.rate + " -f rawvideo -pix_fmt yuv420p " + raw.string());
        ASSERT_EQ(dec.code, 0) << dec.out;
        const std::vector<std::uint8_t> frames = slurp(raw);
        ASSERT_EQ(frames.size(), 6 * frame_bytes);
        // Y, Cb, Cr of each frame, the same in every pixel: BT.709 video range.
        const std::array<std::array<int, 3>, 6> want = {{{16, 128, 128},
                                                         {16, 128, 128},
                                                         {173, 42, 26},
                                                         {63, 102, 240},
                                                         {63, 102, 240},
                                                         {63, 102, 240}}};
        constexpr std::size_t luma = W * H, chroma = luma / 4;
        for (std::size_t k = 0; k < 6; ++k) {
            const std::uint8_t* f = frames.data() + k * frame_bytes;
            std::array<int, 3> got = {f[0], f[luma], f[luma + chroma]};
            const std::size_t planes[][2] = {{0, luma}, {luma, chroma}, {luma + chroma, chroma}};
            for (int p = 0; p < 3; ++p) {
                for (std::size_t i = 0; i < planes[p][1]; ++i) {
                    if (f[planes[p][0] + i] != got[std::size_t(p)]) got[std::size_t(p)] = -1;
                }
            }
            EXPECT_EQ(got, want[k]) << "frame " << k << " (-1: a plane not uniform)";
        }
    }
}

}  // namespace
