// `marquee render --gif` and `--mp4` as a user runs them: the animation against the PNG frames
// and the WAV of the same run, and the refusals.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

using test_support::Outcome;

Outcome run(const std::string& cmd) {
    return test_support::run_command(cmd);
}
std::string marquee() {
    return test_support::marquee_program();
}

// The virtual seconds that the run reports.
double virtual_seconds(const std::string& out) {
    const std::size_t at = out.find("virtual time: ");
    return at == std::string::npos ? -1 : std::stod(out.substr(at + 14));
}

struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // RGB
};

// A PNG as RGB: an indexed one through its PLTE.
Rgb read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Rgb out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) out.pixels.clear();
    return out;
}

// A refresh's PNG as the GIF must show it: at 640 x 400 a graphics pixel as a 2 x 2 block, a
// text screen's 720 columns sampled onto 640 (each 9-dot cell loses its ninth column), the
// 4:3 form with every fifth row repeated; in all, output pixel (x, y) samples
// (x * w / width, y * h / height).
Rgb as_gif_shows(const Rgb& png, int width, int height) {
    Rgb out{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x * png.width / width, sy = y * png.height / height;
            std::memcpy(
                &out.pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3],
                &png.pixels[(std::size_t(sy) * std::size_t(png.width) + std::size_t(sx)) * 3], 3);
        }
    }
    return out;
}

struct Decoded {
    std::vector<Rgb> frames;  // each frame composited over the ones before
    std::vector<int> delays;  // hundredths
    bool loops_forever = false;
};

Decoded decode_gif(const fs::path& path) {
    Decoded d;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return d;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &err);
        return d;
    }
    Rgb canvas{gif->SWidth, gif->SHeight,
               std::vector<std::uint8_t>(std::size_t(gif->SWidth) * std::size_t(gif->SHeight) * 3)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        for (int e = 0; e < im.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = im.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < im.ExtensionBlockCount) {
                const ExtensionBlock& sub = im.ExtensionBlocks[e + 1];
                d.loops_forever = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 &&
                                  sub.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        d.delays.push_back(gcb.DelayTime);
        EXPECT_NE(gcb.DisposalMode, DISPOSE_BACKGROUND);
        EXPECT_NE(gcb.DisposalMode, DISPOSE_PREVIOUS);
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& r = im.ImageDesc;
        for (int y = 0; y < r.Height; ++y) {
            for (int x = 0; x < r.Width; ++x) {
                const int index = im.RasterBits[y * r.Width + x];
                if (index == gcb.TransparentColor) continue;
                EXPECT_LT(index, map->ColorCount);
                const GifColorType c = map->Colors[index];
                std::uint8_t* p =
                    &canvas.pixels[(std::size_t(r.Top + y) * std::size_t(canvas.width) +
                                    std::size_t(r.Left + x)) *
                                   3];
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
            }
        }
        d.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &err);
    return d;
}

class Export : public ::testing::Test {
  protected:
    fs::path dir =
        fs::temp_directory_path() / ("marquee-export-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

bool have_ffmpeg() {
    return run("ffmpeg -version").code == 0 && run("ffprobe -version").code == 0;
}

// The duration that ffprobe gives a file, as viewers play it; negative without ffprobe.
double probed_duration(const fs::path& file) {
    const Outcome o =
        run("ffprobe -v error -show_entries format=duration -of csv=p=0 " + file.string());
    return o.code == 0 && !o.out.empty() ? std::stod(o.out) : -1.0;
}

// The GIF of a run against the PNG frames of the same run. Refreshes showing the same
// picture form one stretch; each GIF frame is the picture of a stretch, in order; a stretch
// of three refreshes or more (43 ms) is never left out, shorter ones may merge into the
// stretch after them; the last frame is the screen as the intro left it. No delay is under 2
// hundredths, which viewers would stretch to 10, and the delays add up to the run.
// The cases: the picture through the scroller to the key, the picture's way out and the text
// screen that the intro leaves (graphics, blanked and text refreshes); the start, whose
// palette changes at almost every refresh; the small size; every other refresh.
TEST_F(Export, GifShowsThePngFramesOfTheSameRunAtTheirSpeed) {
    struct Case {
        std::string name;
        std::string args;
        int width, height;
        bool ends;  // the intro ends in the run, on its text screen
    };
    const std::vector<Case> cases = {
        {"640x400", "--seconds 8 --key-at 3", 640, 400, true},
        {"4:3", "--seconds 8 --key-at 3 --gif-aspect", 640, 480, true},
        {"palette", "--seconds 6", 640, 400, false},
        {"320x200", "--seconds 8 --key-at 3 --gif-size 320x200", 320, 200, true},
        {"every 2", "--seconds 4 --every 2", 640, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path frames = dir / ("f-" + std::to_string(&c - cases.data())),
                       gif = dir / ("a-" + std::to_string(&c - cases.data()) + ".gif");
        const Outcome o = run(marquee() + " render " + c.args + " --frames " + frames.string() +
                              " --gif " + gif.string());
        ASSERT_EQ(o.code, 0) << o.out;
        if (c.ends) {
            ASSERT_NE(o.out.find("return code: 0"), std::string::npos) << o.out;
        }
        const Decoded d = decode_gif(gif);
        ASSERT_FALSE(d.frames.empty());
        EXPECT_TRUE(d.loops_forever);
        EXPECT_EQ(d.frames[0].width, c.width);
        EXPECT_EQ(d.frames[0].height, c.height);

        std::vector<fs::path> pngs;
        for (const auto& e : fs::directory_iterator(frames)) pngs.push_back(e.path());
        std::sort(pngs.begin(), pngs.end());
        ASSERT_GT(pngs.size(), 100u);
        // The stretches of the run: each picture as the GIF shows it, and how many refreshes.
        std::vector<std::pair<std::vector<std::uint8_t>, int>> stretches;
        bool seen_text = false;
        for (const fs::path& p : pngs) {
            const Rgb png = read_png(p);
            ASSERT_FALSE(png.pixels.empty()) << p;
            seen_text |= png.width == 720;
            Rgb want = as_gif_shows(png, c.width, c.height);
            if (!stretches.empty() && stretches.back().first == want.pixels)
                ++stretches.back().second;
            else
                stretches.emplace_back(std::move(want.pixels), 1);
        }
        EXPECT_TRUE(seen_text);  // the intro starts on a text screen
        std::size_t at = 0;
        for (std::size_t k = 0; k < d.frames.size(); ++k) {
            std::size_t s = at;
            while (s < stretches.size() && stretches[s].first != d.frames[k].pixels) {
                EXPECT_LT(stretches[s].second, 3) << "a stretch of " << stretches[s].second
                                                  << " refreshes is missing before frame " << k;
                ++s;
            }
            ASSERT_LT(s, stretches.size()) << "GIF frame " << k << " is no refresh of the run";
            at = s + 1;
            if (k > 0) {
                EXPECT_NE(d.frames[k].pixels, d.frames[k - 1].pixels) << "frame " << k;
            }
        }
        EXPECT_EQ(at, stretches.size()) << "the GIF ends before the screen as left";
        EXPECT_GT(d.frames.size(), stretches.size() / 3);

        long total = 0;
        for (std::size_t k = 0; k < d.delays.size(); ++k) {
            EXPECT_GE(d.delays[k], 2) << "frame " << k;
            total += d.delays[k];
        }
        const double seconds = virtual_seconds(o.out);
        EXPECT_NEAR(total / 100.0, seconds, 0.010);
        const double probed = probed_duration(gif);
        if (probed >= 0) {
            EXPECT_NEAR(probed, seconds, 0.010);
        }
        if (c.name == "palette") {
            // The case holds what it is for: most refreshes differ from the one before.
            std::size_t single = 0;
            for (const auto& st : stretches) single += st.second == 1;
            EXPECT_GT(single, pngs.size() / 3);
        }
    }
}

std::map<std::string, std::string> probe(const fs::path& file, const std::string& stream) {
    const Outcome o =
        run("ffprobe -v error -select_streams " + stream +
            " -show_entries stream=codec_type,width,height,r_frame_rate,duration,nb_frames"
            " -of default=noprint_wrappers=1 " +
            file.string());
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < o.out.size()) {
        const std::size_t end = o.out.find('\n', at);
        const std::string line = o.out.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return fields;
}

std::vector<std::int16_t> read_s16(const fs::path& path, std::size_t skip) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s;
    for (std::size_t i = skip; i + 1 < bytes.size(); i += 2) {
        s.push_back(std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
    }
    return s;
}

double rational(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::stod(text);
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// The start screen lists the program under the input's name: two copies of a project (and of
// an image) under other names start on screens that differ in the listing and the command
// (text rows 9 to 13) and nowhere else.
TEST_F(Export, TheStartScreenNamesTheInput) {
    ASSERT_EQ(run(marquee() + " new " + (dir / "alpha").string()).code, 0);
    fs::copy(dir / "alpha", dir / "beta", fs::copy_options::recursive);
    ASSERT_EQ(run(marquee() + " build " + (dir / "alpha").string() + " -o " +
                  (dir / "one.mqi").string() + " -q")
                  .code,
              0);
    fs::copy_file(dir / "one.mqi", dir / "another.mqi");
    auto first_frame = [&](const std::string& input) {
        const fs::path frames = dir / ("frames-" + fs::path(input).filename().string());
        const Outcome o = run(marquee() + " render " + input + " --seconds 0.05 --frames " +
                              frames.string() + " -q");
        EXPECT_EQ(o.code, 0) << o.out;
        return read_png(frames / "000000.png");
    };
    for (const auto& [a, b] : {std::pair{"alpha", "beta"}, std::pair{"one.mqi", "another.mqi"}}) {
        SCOPED_TRACE(a);
        const Rgb x = first_frame((dir / a).string()), y = first_frame((dir / b).string());
        ASSERT_EQ(x.width, 720);
        ASSERT_EQ(x.pixels.size(), y.pixels.size());
        const std::size_t row_bytes = 720 * 3 * 16;  // one text row of 16 scan lines
        bool listing_differs = false;
        for (std::size_t i = 0; i < x.pixels.size(); ++i) {
            if (x.pixels[i] == y.pixels[i]) continue;
            const std::size_t text_row = i / row_bytes;
            ASSERT_TRUE(text_row >= 9 && text_row <= 13) << "differs in text row " << text_row;
            listing_differs = true;
        }
        EXPECT_TRUE(listing_differs);
    }
}

TEST_F(Export, Mp4HasTheAskedPictureAndTheRunsSound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const double refresh = 359200.0 / 25175000.0;
    struct Case {
        std::string options;
        int width, height;
        double fps;
    };
    const std::vector<Case> cases = {
        {"", 1440, 1080, 25175000.0 / 359200.0},
        {"--mp4-size 1600x1200 --mp4-fps 60", 1600, 1200, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path mp4 = dir / "a.mp4", wav = dir / "a.wav", decoded = dir / "decoded.raw";
        // The example project whose script switches the music on, about 5 s in.
        const Outcome o = run(marquee() + " render " + MARQUEE_SOURCE_DIR +
                              "/examples/showcase --seconds 9.5 --mp4 " + mp4.string() + " --wav " +
                              wav.string() + " " + c.options);
        ASSERT_EQ(o.code, 0) << o.out;
        const double seconds = virtual_seconds(o.out);
        auto v = probe(mp4, "v");
        EXPECT_EQ(v["codec_type"], "video");
        EXPECT_EQ(v["width"], std::to_string(c.width));
        EXPECT_EQ(v["height"], std::to_string(c.height));
        EXPECT_NEAR(rational(v["r_frame_rate"]), c.fps, 1e-9);
        EXPECT_NEAR(std::stod(v["duration"]), seconds, refresh);
        const Outcome streams =
            run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + mp4.string());
        EXPECT_EQ(streams.out, "video\naudio\n");

        const Outcome dec = run("ffmpeg -v error -nostdin -y -i " + mp4.string() +
                                " -map 0:a -ac 1 -ar 48000 -f s16le " + decoded.string());
        ASSERT_EQ(dec.code, 0) << dec.out;
        const std::vector<std::int16_t> got = read_s16(decoded, 0), want = read_s16(wav, 44);
        ASSERT_GT(want.size(), 48000u * 9);
        // AAC codes whole frames of 1024 samples: the last one may be padded out.
        EXPECT_NEAR(double(got.size()), double(want.size()), 1024);
        // The lag at which the two agree best, over the seconds with sound in them.
        const std::size_t from = 48000 * 55 / 10, len = 48000 * 35 / 10;
        ASSERT_GT(got.size(), from + len + 2000);
        const int reach = 2000;  // about three refreshes either way
        int best_lag = 0;
        double best = -1e300;
        for (int lag = -reach; lag <= reach; ++lag) {
            double sum = 0;
            for (std::size_t i = from; i < from + len; i += 2)
                sum += double(want[i]) * got[std::size_t(std::int64_t(i) + lag)];
            if (sum > best) best = sum, best_lag = lag;
        }
        EXPECT_LE(std::abs(best_lag), int(48000 * refresh)) << "lag " << best_lag << " samples";
        // The loudness, 100 ms at a time, follows the WAV's.
        double loud = 0;
        int blocks = 0, off = 0;
        for (std::size_t b = from; b + 4800 <= from + len; b += 4800) {
            double w = 0, g = 0;
            for (std::size_t i = b; i < b + 4800; ++i) {
                w += double(want[i]) * want[i];
                g += double(got[std::size_t(std::int64_t(i) + best_lag)]) *
                     got[std::size_t(std::int64_t(i) + best_lag)];
            }
            w = std::sqrt(w / 4800);
            g = std::sqrt(g / 4800);
            loud = std::max(loud, w);
            ++blocks;
            if (std::abs(w - g) > 0.1 * w + 50) ++off;
        }
        EXPECT_GT(loud, 1000) << "the stretch compared has sound";
        EXPECT_EQ(off, 0) << "of " << blocks << " blocks";
        fs::remove(mp4);
        fs::remove(wav);
    }
}

// The MP4's frame k is refresh k: decoded, it shows the PNG of that refresh scaled by nearest
// neighbour, within what H.264 at CRF 12 and chroma at half size lose (edges of single pixels
// blur in colour; flat areas keep theirs). A text screen and graphics refreshes are compared.
TEST_F(Export, Mp4FramesShowTheRefreshesInTheirColours) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    const fs::path frames = dir / "f", mp4 = dir / "a.mp4", raw = dir / "frame.raw";
    const Outcome o = run(marquee() + " render --seconds 3 --frames " + frames.string() +
                          " --mp4 " + mp4.string());
    ASSERT_EQ(o.code, 0) << o.out;
    std::vector<fs::path> pngs;
    for (const auto& e : fs::directory_iterator(frames)) pngs.push_back(e.path());
    std::sort(pngs.begin(), pngs.end());
    ASSERT_GT(pngs.size(), 150u);
    bool seen_text = false, seen_graphics = false;
    for (const std::size_t k : {std::size_t(1), std::size_t(100), std::size_t(150)}) {
        SCOPED_TRACE("refresh " + std::to_string(k));
        const Rgb png = read_png(pngs[k]);
        ASSERT_FALSE(png.pixels.empty());
        (png.width == 720 ? seen_text : seen_graphics) = true;
        const Outcome dec =
            run("ffmpeg -v error -nostdin -y -i " + mp4.string() + " -vf 'select=eq(n\\," +
                std::to_string(k) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + raw.string());
        ASSERT_EQ(dec.code, 0) << dec.out;
        std::ifstream in(raw, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        ASSERT_EQ(got.size(), std::size_t(1440) * 1080 * 3);
        // Inside flat areas (a source pixel equal to its eight neighbours) the colour must be
        // the refresh's own: a wrong colour matrix or range shows there, and the codec's losses
        // at single-pixel edges do not.
        auto source = [&](int sx, int sy) {
            sx = std::clamp(sx, 0, png.width - 1), sy = std::clamp(sy, 0, png.height - 1);
            return &png.pixels[(std::size_t(sy) * std::size_t(png.width) + std::size_t(sx)) * 3];
        };
        double flat_error = 0, all_error = 0;
        std::size_t flat = 0;
        for (int y = 0; y < 1080; ++y) {
            for (int x = 0; x < 1440; ++x) {
                const int sx = x * png.width / 1440, sy = y * png.height / 1080;
                const std::uint8_t* want = source(sx, sy);
                const std::size_t at = (std::size_t(y) * 1440 + std::size_t(x)) * 3;
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d += std::abs(int(std::uint8_t(got[at + std::size_t(c)])) - int(want[c]));
                all_error += d;
                bool is_flat = true;
                for (int dy = -1; dy <= 1 && is_flat; ++dy)
                    for (int dx = -1; dx <= 1 && is_flat; ++dx)
                        is_flat = std::memcmp(source(sx + dx, sy + dy), want, 3) == 0;
                if (is_flat) flat_error += d, ++flat;
            }
        }
        ASSERT_GT(flat, std::size_t(1440 * 1080 / 4)) << "the refresh has flat areas to compare";
        flat_error /= double(flat) * 3;
        all_error /= 1440.0 * 1080 * 3;
        EXPECT_LT(flat_error, 0.1) << "mean difference per component inside flat areas";
        EXPECT_LT(all_error, 2.5) << "mean difference per component";
        std::printf(
            "refresh %zu (%dx%d): mean difference %.2f in flat areas (%.0f %%), %.2f in all\n", k,
            png.width, png.height, flat_error, 100.0 * double(flat) / (1440 * 1080), all_error);
    }
    EXPECT_TRUE(seen_text);
    EXPECT_TRUE(seen_graphics);
}

// --mp4-preset and --mp4-crf reach the encoder: x264 writes the settings it used into the
// stream, ultrafast as sub-pixel refinement 0 (veryfast, the default, uses 2).
TEST_F(Export, Mp4SettingsReachTheEncoder) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    struct Case {
        std::string options;
        std::vector<std::string> settings;
    };
    const std::vector<Case> cases = {
        {"", {"crf=12.0", "subme=2"}},
        {"--mp4-preset ultrafast --mp4-crf 40", {"crf=40.0", "subme=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const fs::path mp4 = dir / "s.mp4";
        const Outcome o =
            run(marquee() + " render --seconds 1 --mp4 " + mp4.string() + " " + c.options);
        ASSERT_EQ(o.code, 0) << o.out;
        std::ifstream in(mp4, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        for (const std::string& setting : c.settings)
            EXPECT_NE(bytes.find(" " + setting + " "), std::string::npos) << setting;
    }
}

TEST_F(Export, BadOptionsAreOneLineErrorsAndWriteNothing) {
    const fs::path folder = dir / "folder";
    fs::create_directories(folder);
    struct Case {
        std::string args;
        std::string names;  // what the message must name
        std::string env;    // set before the command
    };
    const std::string out = (dir / "out").string();
    const std::string gif = " --gif " + out + ".gif";
    const std::vector<Case> cases = {
        {"--gif " + (dir / "missing" / "a.gif").string(), (dir / "missing" / "a.gif").string(), ""},
        {"--gif " + folder.string(), folder.string(), ""},
        {"--mp4 " + out + ".mp4 --mp4-size 1440x1000" + gif, "--mp4-size", ""},
        {"--mp4 " + out + ".mp4 --mp4-size big" + gif, "--mp4-size", ""},
        {"--mp4 " + out + ".mp4 --mp4-size 1441x1081" + gif, "--mp4-size", ""},
        {"--mp4 " + out + ".mp4 --mp4-fps -1" + gif, "--mp4-fps", ""},
        {"--mp4 " + out + ".mp4 --mp4-preset quick" + gif, "--mp4-preset", ""},
        {"--mp4 " + out + ".mp4 --mp4-crf 52" + gif, "--mp4-crf", ""},
        {"--gif-size 640x480" + gif, "--gif-size", ""},
        {"--mp4 " + (dir / "missing" / "a.mp4").string() + gif,
         (dir / "missing" / "a.mp4").string(), ""},
        {"--mp4 " + out + ".mp4" + gif, "ffmpeg", "PATH=" + (dir / "nowhere").string() + " "},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.env + marquee() + " render --seconds 2 --wav " + out +
                              ".wav --frames " + out + "-frames " + c.args);
        EXPECT_EQ(o.code, 2) << c.args << "\n" << o.out;
        EXPECT_NE(o.out.find(c.names), std::string::npos) << c.args << "\n" << o.out;
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << c.args << "\n" << o.out;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"folder"}) << c.args << ": something was written";
        EXPECT_TRUE(fs::is_empty(folder)) << c.args;
    }
}

}  // namespace
