// Golden refreshes: a small data set whose script uses every command, run through the frame
// loop's stages on a virtual PC, compared with chosen refreshes kept in golden/.
//
// MARQUEE_REGENERATE_GOLDEN=1 writes the golden files anew (tests/scroller/regenerate-golden).
// On a mismatch the refresh seen and a difference picture (red where pixels differ) are
// written to tests/scroller/ in the build folder.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "authoring/png.hpp"
#include "palette/cycling.hpp"
#include "scroller/band.hpp"
#include "scroller/glyph.hpp"
#include "tests/scroller/stage.hpp"

namespace {

constexpr int passes = 320;
constexpr std::array<int, 6> chosen = {60, 170, 260, 330, 470, 600};  // presented refreshes

struct Refresh {
    std::vector<std::uint8_t> pixels;  // 64000 indices, or empty when blanked
    std::vector<std::uint8_t> dac;     // 768 six-bit components
};

struct KeepingHost : vpc::Host {
    bool on = false;
    int presented = 0;
    int blank = 0;
    std::map<int, Refresh> kept;
    void present(const vpc::Frame& f) override {
        if (!on) return;
        ++presented;
        blank += f.kind == vpc::Frame::Kind::blank;
        for (int c : chosen) {
            if (c != presented) continue;
            Refresh r;
            if (f.kind == vpc::Frame::Kind::graphics) r.pixels.assign(f.pixels, f.pixels + 64000);
            r.dac.assign(f.dac, f.dac + 768);
            kept[presented] = r;
        }
    }
};

// A font whose glyph c has rows drawn from c, so that codes differ visibly.
void fill_bank_font(intro::IntroData& d, int slot, int height) {
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < height; ++r) {
            std::uint8_t row = std::uint8_t((c * 73 + r * 41) ^ (c >> 1));
            if (c == ' ') row = 0;
            if (r == 0 || r == height - 1) row &= 0x7E;
            d.font_bank[std::size_t(slot)][std::size_t(c * height + r)] = row;
        }
    }
}

std::string script() {
    std::string g = "[Tg 8";
    for (int i = 0; i < 18; ++i) g += "," + std::to_string(70 + i);
    g += "]";
    return "HI [Cc 0,16,31,0,2][Cc 1,32,47,1,3]C [Cs 0,1][Cd 1,0][Cf 0,18][Cl 0,30]"
           "[Pc 40,63,0,0]R[Pr 40,1] B [Tf 4]F [Td 1]T [Td 0][Ts 1]FA [Ts 2]FAST [Tc 50]O "
           "[Ti 1,64]GRAD " +
           g +
           "CEN [Tw 0]D [Tt 120][Tb 150][Tl 40][Tr 280]WIDE "
           "[Tm 3,277,277,277,277,277,277,277]MASK [Tv 4]HI [Tf 5]SM [Sb 0]HID[Sb 1] SEEN "
           "[Sw 10]W [M 0][Tw 3][[ [Ts 0]END[END]";
}

void make_fixture(stage_test::Stage& s) {
    intro::IntroData& d = *s.data;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Bands of colours 1..47 with a diagonal of colour 3, which a mask command hides.
            std::uint8_t v = std::uint8_t(1 + (y / 5) % 47);
            if ((x + y) % 64 < 4) v = 3;
            d.picture.pixels[std::size_t(y * 320 + x)] = v;
        }
    }
    for (int i = 0; i < 256; ++i) {
        d.picture.palette[std::size_t(i) * 3] = std::uint8_t((i * 3) % 64);
        d.picture.palette[std::size_t(i) * 3 + 1] = std::uint8_t((i * 7) % 64);
        d.picture.palette[std::size_t(i) * 3 + 2] = std::uint8_t(63 - (i * 5) % 64);
    }
    // Bank fonts only, so the refreshes do not depend on the ROM character sets.
    const std::uint16_t heights[intro::font_count] = {14, 14, 14, 14, 16, 8, 14, 14};
    for (int f = 0; f < intro::font_count; ++f) {
        d.font_table.font_heights[f] = heights[f];
        d.font_table.font_selectors[f] = 0;
    }
    fill_bank_font(d, 0, 14);
    fill_bank_font(d, 1, 16);
    fill_bank_font(d, 2, 8);
    s.set_text(script());
}

struct FixtureRun {
    std::map<int, Refresh> kept;
    int blank = 0;
    std::uint16_t text_pos = 0;
};

FixtureRun run_fixture() {
    KeepingHost host;
    stage_test::Stage s(&host);
    make_fixture(s);
    s.show_picture();
    scroller::layout_font(s.in);
    host.on = true;
    for (int p = 0; p < passes; ++p) {
        palette::frame_tick(s.in);
        scroller::scroll_step(s.in);
        scroller::bounce_step(s.in);
        scroller::composite_and_show(s.in);
    }
    return FixtureRun{host.kept, host.blank, s.data->scroller.text_pos};
}

std::string golden_path(int n) {
    return std::string(MARQUEE_SOURCE_DIR) + "/tests/scroller/golden/refresh_" + std::to_string(n) +
           ".png";
}

// The PNG palette carries each 6-bit component v as round(v * 255 / 63), which maps back
// exactly.
std::vector<std::array<std::uint8_t, 3>> png_palette(const std::vector<std::uint8_t>& dac) {
    std::vector<std::array<std::uint8_t, 3>> p(256);
    for (int i = 0; i < 768; ++i)
        p[std::size_t(i / 3)][std::size_t(i % 3)] =
            std::uint8_t((dac[std::size_t(i)] * 255 + 31) / 63);
    return p;
}

std::uint8_t six_bit(std::uint8_t v) {
    return std::uint8_t((v * 63 + 127) / 255);
}

void write_refresh(const std::string& path, const Refresh& r) {
    // A blanked refresh is kept as an all-zero picture.
    std::vector<std::uint8_t> pixels =
        r.pixels.empty() ? std::vector<std::uint8_t>(64000, 0) : r.pixels;
    auto ok = authoring::write_png_indexed(path, 320, 200, pixels, png_palette(r.dac));
    ASSERT_TRUE(ok.ok()) << ok.error().text();
}

TEST(Golden, EveryCommandOverAFewHundredPasses) {
    const FixtureRun run = run_fixture();
    const std::map<int, Refresh>& kept = run.kept;
    ASSERT_EQ(kept.size(), chosen.size());
    EXPECT_GT(run.blank, 0) << "the screen was blanked for a while";

    if (const char* regen = std::getenv("MARQUEE_REGENERATE_GOLDEN");
        regen && std::string(regen) == "1") {
        for (const auto& [n, r] : kept) write_refresh(golden_path(n), r);
        GTEST_SKIP() << "golden refreshes written";
    }

    for (const auto& [n, r] : kept) {
        auto golden = authoring::read_png(golden_path(n));
        ASSERT_TRUE(golden.ok()) << golden.error().text();
        ASSERT_TRUE(golden->indexed);
        ASSERT_EQ(golden->pixels.size(), 64000u);
        const std::vector<std::uint8_t> seen =
            r.pixels.empty() ? std::vector<std::uint8_t>(64000, 0) : r.pixels;
        int differing = 0;
        std::vector<std::uint8_t> diff(64000, 0);
        for (std::size_t i = 0; i < 64000; ++i) {
            if (seen[i] != golden->pixels[i]) {
                ++differing;
                diff[i] = 1;
            }
        }
        int dac_differing = 0;
        for (int i = 0; i < 768; ++i) {
            const std::size_t e = std::size_t(i / 3);
            const std::uint8_t want =
                e < golden->palette.size() ? six_bit(golden->palette[e][std::size_t(i % 3)]) : 0;
            dac_differing += r.dac[std::size_t(i)] != want;
        }
        EXPECT_EQ(differing, 0) << "refresh " << n << ": pixels differ";
        EXPECT_EQ(dac_differing, 0) << "refresh " << n << ": DAC components differ";
        if (differing != 0 || dac_differing != 0) {
            const std::string base = std::string(MARQUEE_BINARY_DIR) + "/tests/scroller/golden_";
            write_refresh(base + "seen_" + std::to_string(n) + ".png", r);
            std::vector<std::array<std::uint8_t, 3>> two(256, {0, 0, 0});
            two[1] = {255, 0, 0};
            auto ok = authoring::write_png_indexed(base + "diff_" + std::to_string(n) + ".png", 320,
                                                   200, diff, two);
            EXPECT_TRUE(ok.ok());
            ADD_FAILURE() << "seen and difference pictures in " << base << "*_" << n << ".png";
        }
    }
}

// The golden run is only as good as its script: every form of the language must be in it.
TEST(Golden, TheFixtureScriptUsesEveryCommand) {
    const std::string s = script();
    for (const char* form : {"[Cc", "[Cs", "[Cd", "[Cf", "[Cl", "[M",  "[Pc",  "[Pr", "[Tf",
                             "[Td", "[Ts", "[Tc", "[Ti", "[Tg", "[Tw", "[Tl",  "[Tr", "[Tt",
                             "[Tb", "[Tm", "[Tv", "[Sb", "[Sw", "[[",  "[END]"}) {
        EXPECT_NE(s.find(form), std::string::npos) << form;
    }
}

}  // namespace
