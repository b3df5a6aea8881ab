// The window player's parts that need no window: the picture of a refresh and its scaling
// into a window's buffer, where the picture goes, the BIOS keys, the pacing of refreshes
// against wall time, and the screen left after the program ends.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontends/audio_queue.hpp"
#include "frontends/bios_keys.hpp"
#include "frontends/final_screen.hpp"
#include "frontends/pacer.hpp"
#include "frontends/picture.hpp"
#include "frontends/sdl/surface_scaler.hpp"
#include "frontends/viewport.hpp"
#include "machine/virtual/screen.hpp"
#include "machine/virtual/speaker_audio.hpp"

namespace frontends {
namespace {

// ---------------------------------------------------------------------------------------
// The picture of a refresh: a graphics one is made again only where it changed, and is then
// what a picture made afresh is, with the changed rows marked.

struct GraphicsScreen {
    std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(768);
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
    std::int64_t index = 0;
    vpc::Frame frame() {
        vpc::Frame f;
        f.kind = vpc::Frame::Kind::graphics;
        f.mode = vpc::VideoMode::graphics;
        f.index = index++;
        f.dac = dac.data();
        f.pixels = pixels.data();
        return f;
    }
};

std::vector<int> dirty(const Picture& p) {
    std::vector<int> rows;
    for (int y = 0; y < p.high; ++y)
        if (p.row_dirty(y)) rows.push_back(y);
    return rows;
}

TEST(Picture, GraphicsRowsMadeAgainWhereTheyChange) {
    GraphicsScreen s;
    for (int i = 0; i < 768; ++i) s.dac[std::size_t(i)] = std::uint8_t(i * 7 % 64);
    for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = std::uint8_t(i % 13);
    Picture p;
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(dirty(p).size(), 200u);
    EXPECT_FALSE(p.update(s.frame(), false)) << "the same refresh again";

    // Pixels of two rows; then a DAC entry that row 7 alone uses; then an entry set to the
    // colour it had, which changes no row's look.
    s.pixels[3 * 320 + 5] = 200;
    s.pixels[150 * 320] = 201;
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(dirty(p), (std::vector<int>{3, 150}));
    s.pixels[7 * 320 + 9] = 77;
    ASSERT_TRUE(p.update(s.frame(), false));
    s.dac[77 * 3] ^= 0x3F;
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(dirty(p), (std::vector<int>{7}));
    s.dac[0] = std::uint8_t(s.dac[0] | 0x40);  // the same 6-bit level: nothing to show
    EXPECT_FALSE(p.update(s.frame(), false));
    EXPECT_TRUE(dirty(p).empty());

    Picture fresh;
    ASSERT_TRUE(fresh.update(s.frame(), false));
    EXPECT_EQ(p.pixels, fresh.pixels);
    std::vector<std::uint8_t> rgb(64000 * 3);
    const vpc::Frame f = s.frame();
    vpc::render_graphics_rgb(f, rgb.data());
    for (std::size_t i = 0; i < 64000; i += 997) {
        const std::uint32_t want = 0xFF000000u | std::uint32_t(rgb[i * 3]) << 16 |
                                   std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        EXPECT_EQ(p.pixels[i], want) << i;
    }
}

std::vector<int> tiles(const Picture& p, int y) {
    std::vector<int> t;
    for (int i = 0; i < Picture::tiles; ++i)
        if (p.dirty_tiles[std::size_t(y)] >> i & 1) t.push_back(i);
    return t;
}

TEST(Picture, TilesMarkWhereARowChanged) {
    GraphicsScreen s;
    for (int i = 0; i < 768; ++i) s.dac[std::size_t(i)] = std::uint8_t(i * 5 % 64);
    Picture p;
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(p.tile_wide, 8);
    EXPECT_EQ(p.dirty_tiles[0], Picture::all_tiles);
    // A column wipe's two columns; a pixel in the last tile; an entry used at two places of
    // one row.
    for (int y = 0; y < 200; ++y) {
        s.pixels[std::size_t(y * 320 + 100)] = 3;
        s.pixels[std::size_t(y * 320 + 219)] = 3;
    }
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(dirty(p).size(), 200u);
    EXPECT_EQ(tiles(p, 0), (std::vector<int>{12, 27}));
    EXPECT_EQ(tiles(p, 199), (std::vector<int>{12, 27}));
    s.pixels[std::size_t(10 * 320 + 319)] = 9;
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(dirty(p), (std::vector<int>{10}));
    EXPECT_EQ(tiles(p, 10), (std::vector<int>{39}));
    s.pixels[std::size_t(20 * 320 + 17)] = 44;
    s.pixels[std::size_t(20 * 320 + 300)] = 44;
    ASSERT_TRUE(p.update(s.frame(), false));
    s.dac[44 * 3 + 1] ^= 0x21;
    ASSERT_TRUE(p.update(s.frame(), false));
    EXPECT_EQ(dirty(p), (std::vector<int>{20}));
    EXPECT_EQ(tiles(p, 20), (std::vector<int>{2, 37}));
    // An entry that no pixel uses takes the colour of 44; then a pixel of 44 changes to it:
    // neither shows.
    std::copy_n(s.dac.begin() + 44 * 3, 3, s.dac.begin() + 45 * 3);
    EXPECT_FALSE(p.update(s.frame(), false));
    s.pixels[std::size_t(20 * 320 + 17)] = 45;
    EXPECT_FALSE(p.update(s.frame(), false));
    EXPECT_TRUE(dirty(p).empty());
}

// A text screen of 80 x 25 cells with a font whose every glyph is its own pattern.
struct TextScreen {
    std::vector<std::uint8_t> dac = std::vector<std::uint8_t>(768);
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(4000);
    std::vector<std::uint8_t> font = std::vector<std::uint8_t>(65536);
    std::array<std::uint8_t, 16> attribute_map{};
    std::int64_t index = 0;
    TextScreen() {
        for (int i = 0; i < 768; ++i) dac[std::size_t(i)] = std::uint8_t(i * 11 % 64);
        for (std::size_t i = 0; i < font.size(); ++i) font[i] = std::uint8_t(i * 37 + i / 32);
        for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = std::uint8_t(i % 2 ? 0x17 : i);
        for (int i = 0; i < 16; ++i) attribute_map[std::size_t(i)] = std::uint8_t(i);
    }
    vpc::Frame frame() {
        vpc::Frame f;
        f.kind = vpc::Frame::Kind::text;
        f.index = index++;
        f.dac = dac.data();
        f.cells = cells.data();
        f.font = font.data();
        f.attribute_map = attribute_map.data();
        return f;
    }
};

TEST(Picture, TextTilesAreEachAFortiethOfTheRow) {
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow);
        TextScreen s;
        Picture p;
        ASSERT_TRUE(p.update(s.frame(), narrow));
        EXPECT_EQ(p.tile_wide, narrow ? 16 : 18);
        // Cell 41 of text row 3: scan lines 48..63, the tile of columns 2 cells wide.
        s.cells[(3 * 80 + 41) * 2] ^= 0x55;
        ASSERT_TRUE(p.update(s.frame(), narrow));
        const std::vector<int> rows = dirty(p);
        ASSERT_FALSE(rows.empty());
        EXPECT_GE(rows.front(), 48);
        EXPECT_LE(rows.back(), 63);
        for (int y : rows) EXPECT_EQ(tiles(p, y), (std::vector<int>{20})) << y;
    }
}

// ---------------------------------------------------------------------------------------
// Scaling into a window's buffer: drawn only where the picture changed, the buffer holds what
// a drawing afresh gives, and the rectangles handed to the display cover every change.

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr window_buffer(int w, int h) {
    // The window's format under X11 at 24 bits: 32-bit words, red in bits 16..23.
    return {SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888), SDL_FreeSurface};
}

std::vector<std::uint32_t> contents(SDL_Surface* s) {
    std::vector<std::uint32_t> out(std::size_t(s->w) * std::size_t(s->h));
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(out.data() + std::size_t(y) * std::size_t(s->w),
                    static_cast<std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch),
                    std::size_t(s->w) * 4);
    }
    return out;
}

bool inside(const std::vector<SDL_Rect>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(), [&](const SDL_Rect& r) {
        return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
    });
}

// Draws each of `steps` refreshes into one buffer as the player does, and checks it against
// a buffer drawn afresh; gives the sent area of each step, in pixels.
template <typename Screen, typename Step>
std::vector<long> scale_steps(int w, int h, const Rect& area, Screen& screen, bool narrow,
                              const std::vector<Step>& steps) {
    const SurfacePtr shown = window_buffer(w, h);
    EXPECT_TRUE(shown);
    if (!shown) return {};
    Picture p;
    sdl::SurfaceScaler scaler;
    std::vector<long> sent;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i](screen);
        if (!p.update(screen.frame(), narrow)) {
            sent.push_back(0);
            continue;
        }
        const std::vector<std::uint32_t> before = contents(shown.get());
        scaler.draw(shown.get(), area, p, false);
        const std::vector<std::uint32_t> after = contents(shown.get());

        const SurfacePtr fresh = window_buffer(w, h);
        sdl::SurfaceScaler anew;
        anew.draw(fresh.get(), area, p, true);
        EXPECT_TRUE(after == contents(fresh.get())) << "drawn in part, the buffer differs";

        long area_sent = 0;
        if (scaler.whole()) {
            area_sent = long(w) * h;
        } else {
            for (const SDL_Rect& r : scaler.rects()) area_sent += long(r.w) * r.h;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const std::size_t at = std::size_t(y) * std::size_t(w) + std::size_t(x);
                    if (before[at] != after[at] && !inside(scaler.rects(), x, y)) {
                        ADD_FAILURE() << "changed at " << x << "," << y << " but not sent";
                        return sent;
                    }
                }
            }
        }
        sent.push_back(area_sent);
    }
    return sent;
}

TEST(SurfaceScaler, DrawsAndSendsOnlyTheChangedTiles) {
    using Step = std::function<void(GraphicsScreen&)>;
    const std::vector<Step> steps = {
        [](GraphicsScreen& s) {  // entries 0 to 250; the steps set the others
            for (int i = 0; i < 768; ++i) s.dac[std::size_t(i)] = std::uint8_t(i * 7 % 64);
            for (std::size_t i = 0; i < s.pixels.size(); ++i)
                s.pixels[i] = std::uint8_t(i * 31 % 251);
        },
        [](GraphicsScreen& s) { s.pixels[3 * 320 + 5] = 251; },
        [](GraphicsScreen& s) {  // a column wipe's step
            for (int y = 0; y < 200; ++y) {
                s.pixels[std::size_t(y * 320 + 100)] = 252;
                s.pixels[std::size_t(y * 320 + 219)] = 252;
            }
        },
        [](GraphicsScreen& s) {  // the scroll text's window
            for (int y = 130; y < 141; ++y)
                for (int x = 165; x < 222; ++x) s.pixels[std::size_t(y * 320 + x)] = 255;
        },
        [](GraphicsScreen& s) { s.pixels[64000 - 1] = 253; },
        [](GraphicsScreen& s) { s.pixels[0] = 254; },
        [](GraphicsScreen&) {},                             // the same again
        [](GraphicsScreen& s) { s.dac[252 * 3] ^= 0x3F; },  // the wipe's colour alone
        [](GraphicsScreen& s) {                             // everything
            for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] ^= 0x40;
        },
    };
    struct Case {
        int w, h;
        Rect area;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},       {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {240, 0, 1440, 1080}}, {800, 480, {80, 0, 640, 480}},
        {333, 250, {0, 0, 333, 250}},       {300, 180, {30, 0, 240, 180}},
        {1024, 769, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.area.w) + "x" + std::to_string(c.area.h));
        GraphicsScreen screen;
        const std::vector<long> sent = scale_steps(c.w, c.h, c.area, screen, false, steps);
        ASSERT_EQ(sent.size(), steps.size());
        const long whole = long(c.w) * c.h;
        EXPECT_EQ(sent[0], whole);
        // A tile is an eighth of 320 pixels wide; a step sends a few tiles' worth of rows.
        const long tile_w = c.area.w / 40 + 2;
        const long row_h = c.area.h / 200 + 2;
        EXPECT_LE(sent[1], tile_w * row_h);
        EXPECT_LE(sent[2], 2 * tile_w * c.area.h);
        EXPECT_LE(sent[3], 9 * tile_w * 11 * row_h);
        EXPECT_LE(sent[4], tile_w * row_h);
        EXPECT_LE(sent[5], tile_w * row_h);
        EXPECT_EQ(sent[6], 0);
        EXPECT_LE(sent[7], 2 * tile_w * c.area.h);
        EXPECT_GE(sent[8], long(c.area.w) * c.area.h);
    }
}

TEST(SurfaceScaler, TextScreensInTilesOfTheirOwnWidth) {
    using Step = std::function<void(TextScreen&)>;
    const std::vector<Step> steps = {
        [](TextScreen&) {},
        [](TextScreen& s) { s.cells[(3 * 80 + 41) * 2] ^= 0x55; },
        [](TextScreen& s) { s.cells[(24 * 80 + 79) * 2 + 1] = 0x4E; },
    };
    for (const bool narrow : {false, true}) {
        for (const Rect area : {Rect{0, 0, 640, 480}, Rect{0, 0, 1440, 1080}}) {
            SCOPED_TRACE(std::to_string(area.w) + (narrow ? " narrow" : " wide"));
            TextScreen screen;
            const std::vector<long> sent = scale_steps(area.w, area.h, area, screen, narrow, steps);
            ASSERT_EQ(sent.size(), steps.size());
            // One cell is a tile's width at most two tiles, 16 scan lines.
            for (std::size_t i = 1; i < sent.size(); ++i) {
                EXPECT_GT(sent[i], 0);
                EXPECT_LE(sent[i], 2 * (area.w / 40 + 2) * (area.h * 16 / 400 + 2)) << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Picture area

TEST(FitPicture, KnownWindows) {
    struct Case {
        int w, h;
        Rect expected;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}},        // 2 x 320 x 240
        {1600, 1200, {0, 0, 1600, 1200}},    // exact 5 x 6 graphics pixels
        {1700, 1300, {50, 50, 1600, 1200}},  // the exact size wins over a larger 4:3 area
        {3300, 2500, {50, 50, 3200, 2400}},  // twice exact
        {1920, 1080, {240, 0, 1440, 1080}},  // too low for 1200 rows: largest 4:3
        {800, 480, {80, 0, 640, 480}},       // pillarbox
        {640, 600, {0, 60, 640, 480}},       // letterbox
        {1000, 700, {34, 0, 932, 699}},      // 233 steps of 4 x 3, centred
        {3, 2, {1, 1, 0, 0}},                // too small to show anything
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_picture(c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
}

TEST(FitPicture, AlwaysFourByThreeCentredAndLargest) {
    for (int w = 1; w <= 3400; w += 37) {
        for (int h = 1; h <= 2600; h += 29) {
            const Rect r = fit_picture(w, h);
            ASSERT_EQ(r.w * 3, r.h * 4) << w << "x" << h;
            ASSERT_LE(r.x + r.w, w);
            ASSERT_LE(r.y + r.h, h);
            ASSERT_LE(std::abs((w - r.x - r.w) - r.x), 1);
            ASSERT_LE(std::abs((h - r.y - r.h) - r.y), 1);
            if (w >= exact_wide && h >= exact_high) {
                ASSERT_EQ(r.w % exact_wide, 0) << w << "x" << h;
                ASSERT_FALSE(r.w + exact_wide <= w && r.h + exact_high <= h);
            } else {
                ASSERT_FALSE(r.w + 4 <= w && r.h + 3 <= h) << w << "x" << h;
            }
        }
    }
}

TEST(InitialWindowSize, LargestMultipleLeavingATenthFree) {
    struct Case {
        int w, h;
        Size expected;
    };
    const Case cases[] = {
        {1920, 1080, {1280, 960}},  // 1728 x 972 of room
        {2560, 1440, {1600, 1200}}, {1024, 768, {640, 480}}, {800, 600, {640, 480}},
        {1280, 1024, {960, 720}},   {300, 200, {320, 240}},  // never smaller than one unit
    };
    for (const Case& c : cases) EXPECT_EQ(initial_window_size(c.w, c.h), c.expected) << c.w;
}

// ---------------------------------------------------------------------------------------
// BIOS keys: the values of INT 16h function 00h on an AT keyboard.

TEST(BiosKey, CommonKeys) {
    struct Case {
        const char* name;
        std::uint8_t scan;
        bool extended;
        KeyModifiers m;
        std::uint16_t expected;
    };
    const KeyModifiers none{};
    const KeyModifiers shift{true, false, false, false, false};
    const KeyModifiers ctrl{false, true, false, false, false};
    const KeyModifiers alt{false, false, true, false, false};
    const KeyModifiers caps{false, false, false, true, false};
    const KeyModifiers caps_shift{true, false, false, true, false};
    const KeyModifiers num{false, false, false, false, true};
    const KeyModifiers num_shift{true, false, false, false, true};
    const Case cases[] = {
        {"Enter", 0x1C, false, none, 0x1C0D},
        {"Ctrl-Enter", 0x1C, false, ctrl, 0x1C0A},
        {"Esc", 0x01, false, none, 0x011B},
        {"Space", 0x39, false, none, 0x3920},
        {"Backspace", 0x0E, false, none, 0x0E08},
        {"Tab", 0x0F, false, none, 0x0F09},
        {"Shift-Tab", 0x0F, false, shift, 0x0F00},
        {"a", 0x1E, false, none, 0x1E61},
        {"A", 0x1E, false, shift, 0x1E41},
        {"Caps a", 0x1E, false, caps, 0x1E41},
        {"Caps Shift a", 0x1E, false, caps_shift, 0x1E61},
        {"Ctrl-A", 0x1E, false, ctrl, 0x1E01},
        {"Alt-A", 0x1E, false, alt, 0x1E00},
        {"q", 0x10, false, none, 0x1071},
        {"p", 0x19, false, none, 0x1970},
        {"l", 0x26, false, none, 0x266C},
        {"z", 0x2C, false, none, 0x2C7A},
        {"m", 0x32, false, none, 0x326D},
        {"Ctrl-Z", 0x2C, false, ctrl, 0x2C1A},
        {"1", 0x02, false, none, 0x0231},
        {"!", 0x02, false, shift, 0x0221},
        {"@", 0x03, false, shift, 0x0340},
        {"Alt-1", 0x02, false, alt, 0x7800},
        {"0", 0x0B, false, none, 0x0B30},
        {"Caps 1 stays a digit", 0x02, false, caps, 0x0231},
        {"-", 0x0C, false, none, 0x0C2D},
        {"=", 0x0D, false, none, 0x0D3D},
        {"/", 0x35, false, none, 0x352F},
        {"?", 0x35, false, shift, 0x353F},
        {"F1", 0x3B, false, none, 0x3B00},
        {"F10", 0x44, false, none, 0x4400},
        {"Shift-F1", 0x3B, false, shift, 0x5400},
        {"Ctrl-F1", 0x3B, false, ctrl, 0x5E00},
        {"Alt-F1", 0x3B, false, alt, 0x6800},
        {"F11", 0x57, false, none, 0x8500},
        {"F12", 0x58, false, none, 0x8600},
        {"Up", 0x48, true, none, 0x4800},
        {"Down", 0x50, true, none, 0x5000},
        {"Left", 0x4B, true, none, 0x4B00},
        {"Right", 0x4D, true, none, 0x4D00},
        {"Home", 0x47, true, none, 0x4700},
        {"Del", 0x53, true, none, 0x5300},
        {"Ctrl-Left", 0x4B, true, ctrl, 0x7300},
        {"Alt-Up", 0x48, true, alt, 0x9800},
        {"grey Up ignores Num Lock", 0x48, true, num, 0x4800},
        {"keypad 8", 0x48, false, none, 0x4800},
        {"keypad 8 Num Lock", 0x48, false, num, 0x4838},
        {"keypad 8 Num Lock Shift", 0x48, false, num_shift, 0x4800},
        {"keypad . Num Lock", 0x53, false, num, 0x532E},
        {"keypad Enter", 0x1C, true, none, 0x1C0D},
        {"keypad /", 0x35, true, none, 0x352F},
        {"keypad *", 0x37, false, none, 0x372A},
        {"keypad -", 0x4A, false, none, 0x4A2D},
        {"keypad +", 0x4E, false, none, 0x4E2B},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bios_key(c.scan, c.extended, c.m), c.expected) << c.name;
    }
}

TEST(BiosKey, ShiftAndLockKeysGiveNoKey) {
    const std::uint8_t shift_keys[] = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};
    for (std::uint8_t scan : shift_keys) EXPECT_EQ(bios_key(scan, false, {}), 0) << int(scan);
    EXPECT_EQ(bios_key(0x1D, true, {}), 0);  // right Ctrl
    EXPECT_EQ(bios_key(0x38, true, {}), 0);  // right Alt
    EXPECT_EQ(bios_key(0x7F, false, {}), 0);
    EXPECT_EQ(bios_key(0xFF, true, {}), 0);
}

TEST(BiosKey, EveryRealKeyGivesAKeyWithItsScanCodeUnderAnyModifiers) {
    const std::uint8_t shift_keys[] = {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46};
    for (int scan = 0x01; scan <= 0x58; ++scan) {
        if (std::find(std::begin(shift_keys), std::end(shift_keys), scan) != std::end(shift_keys)) {
            continue;
        }
        if (scan >= 0x54 && scan <= 0x55) continue;  // no such keys on the AT keyboard
        for (int bits = 0; bits < 32; ++bits) {
            const KeyModifiers m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                                 (bits & 16) != 0};
            const std::uint16_t key = bios_key(std::uint8_t(scan), false, m);
            ASSERT_NE(key, 0) << std::hex << scan << " mods " << bits;
            // Shift, Ctrl and Alt give some keys codes of their own; the locks never do. F11
            // and F12 came after the codes 54h..84h were given out, and have 85h and 86h.
            if (!m.alt && !m.ctrl && !m.shift && scan < 0x57) {
                ASSERT_EQ(key >> 8, scan) << std::hex << scan;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Pacing

// A host whose work per refresh takes `work_ns` of wall time, with a stall of `stall_ns`
// before refresh `stall_at`; gives the wall times at which each refresh was shown (-1 when
// dropped).
std::vector<Nanos> simulate(int refreshes, Nanos work_ns, int stall_at, Nanos stall_ns,
                            Pacer& pacer) {
    std::vector<Nanos> shown;
    Nanos wall = 5'000'000'000;
    for (int i = 0; i < refreshes; ++i) {
        const Nanos v = vpc::retrace_start(i);
        if (i == stall_at) wall += stall_ns;
        switch (pacer.plan(v, wall)) {
            case Pacer::Action::wait_then_show:
                wall = pacer.due(v);
                shown.push_back(wall);
                break;
            case Pacer::Action::show_now:
                shown.push_back(wall);
                break;
            case Pacer::Action::drop:
                shown.push_back(-1);
                break;
        }
        wall += work_ns;
    }
    return shown;
}

TEST(Pacer, OnTimeHostShowsEveryRefreshAtItsDueTime) {
    Pacer pacer;
    const auto shown = simulate(700, 200'000, -1, 0, pacer);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(shown[std::size_t(i)], pacer.due(vpc::retrace_start(i))) << i;
    }
    // 700 refreshes take 700 virtual refreshes of wall time: 9.988 s at 70.086 Hz.
    EXPECT_NEAR(double(shown.back() - shown.front()) / 1e9, 699 * 14.268123e-3, 1e-6);
    EXPECT_EQ(pacer.dropped(), 0);
}

TEST(Pacer, FallingBehindDropsRefreshesAndNeverShowsEarlyOrFast) {
    Pacer pacer;
    const int stall_at = 100;
    const auto shown = simulate(400, 500'000, stall_at, 300'000'000, pacer);
    Nanos first_shown = -1;
    int first_index = 0;
    int dropped = 0;
    for (int i = 0; i < 400; ++i) {
        const Nanos t = shown[std::size_t(i)];
        if (t < 0) {
            ++dropped;
            continue;
        }
        const Nanos due = pacer.due(vpc::retrace_start(i));
        ASSERT_GE(t, due) << "refresh " << i << " shown early";
        ASSERT_LE(t - due, Pacer::late_limit) << i;
        // Never fast: the wall time between two shown refreshes is at least their distance in
        // virtual time, less the lateness that the first may have had.
        if (first_shown < 0) {
            first_shown = t;
            first_index = i;
        }
        ASSERT_GE(t - first_shown,
                  vpc::retrace_start(i) - vpc::retrace_start(first_index) - Pacer::late_limit)
            << i;
    }
    // 300 ms is 21 refreshes: those are dropped, after which the host is on time again.
    EXPECT_GE(dropped, 19);
    EXPECT_LE(dropped, 22);
    EXPECT_EQ(pacer.stalls(), 0);
    EXPECT_EQ(shown.back(), pacer.due(vpc::retrace_start(399)));
}

TEST(Pacer, LongStallMovesTheOriginInsteadOfCatchingUp) {
    Pacer pacer;
    const auto shown = simulate(200, 100'000, 50, 5'000'000'000, pacer);
    EXPECT_EQ(pacer.stalls(), 1);
    EXPECT_EQ(pacer.dropped(), 0);
    // The refresh after the stall is shown at once, and the rest follow it a refresh apart.
    EXPECT_EQ(shown[51] - shown[50], vpc::retrace_start(51) - vpc::retrace_start(50));
    EXPECT_GT(shown[50] - shown[49], 5'000'000'000);
}

TEST(Pacer, SixtyHertzDisplayShowsTheLatestRefreshAtEachVblank) {
    const Nanos period = 1'000'000'000 / 60;
    // Over one second of refreshes, keep those that are not replaced before the vblank that
    // follows them; the vblanks come every `period`, the first at 0.
    int kept = 0;
    Nanos last_vblank_used = -1;
    for (int i = 0; i < 70; ++i) {
        const Nanos due = vpc::retrace_start(i);
        const Nanos next_vblank = (due / period + 1) * period;
        if (superseded_before_vblank(vpc::retrace_start(i + 1), next_vblank, period)) continue;
        ++kept;
        // Each kept refresh is the last one due before its vblank, and no vblank gets two.
        ASSERT_GE(vpc::retrace_start(i + 1), next_vblank) << i;
        ASSERT_NE(next_vblank, last_vblank_used) << i;
        last_vblank_used = next_vblank;
    }
    EXPECT_GE(kept, 59);
    EXPECT_LE(kept, 61);
    // A display as fast as the refresh or faster shows them all.
    EXPECT_FALSE(superseded_before_vblank(100, 200, 1'000'000'000 / 75));
    EXPECT_FALSE(superseded_before_vblank(100, 200, 0));
}

// A silent run whose refresh `i` changes the picture when changes(i): how often the host
// wakes, how far virtual time runs ahead of wall time, and whether every changed refresh is
// shown at its due time.
struct PassedRun {
    int wakes = 0;
    Nanos most_ahead = 0;
    int shown_off_time = 0;
};

PassedRun run_passing(const std::function<bool(int)>& changes, int refreshes) {
    constexpr Nanos work_ns = 300'000;  // the run's time to the next refresh, drawing included
    Pacer pacer;
    PassedRun r;
    Nanos wall = 1'000'000'000;
    for (int i = 0; i < refreshes; ++i) {
        const Nanos v = vpc::retrace_start(i);
        const Pacer::Action action = pacer.plan(v, wall);
        const Nanos due = pacer.due(v);
        r.most_ahead = std::max(r.most_ahead, due - wall);
        if (changes(i) || action != Pacer::Action::wait_then_show || !pass_unchanged(due, wall)) {
            if (action == Pacer::Action::wait_then_show) wall = due;
            ++r.wakes;
            if (changes(i) && wall != due) ++r.shown_off_time;
        }
        wall += work_ns;
    }
    return r;
}

TEST(Pacer, RefreshesThatChangeNothingArePassedWithoutAWake) {
    struct Case {
        const char* what;
        std::function<bool(int)> changes;
        int least_wakes, most_wakes;  // of 700 refreshes
    };
    const Case cases[] = {
        {"every refresh changes", [](int) { return true; }, 700, 700},
        {"every other (the scroll text)", [](int i) { return i % 2 == 0; }, 350, 350},
        {"one in three", [](int i) { return i % 3 == 0; }, 350, 467},
        {"a still screen", [](int i) { return i == 0; }, 350, 351},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PassedRun r = run_passing(c.changes, 700);
        EXPECT_GE(r.wakes, c.least_wakes);
        EXPECT_LE(r.wakes, c.most_wakes);
        // A key taken at a wake reaches the program before the refresh after the next.
        EXPECT_LT(r.most_ahead, 2 * refresh_ns) << "more than two refreshes ahead of wall time";
        EXPECT_EQ(r.shown_off_time, 0);
    }
}

// ---------------------------------------------------------------------------------------
// The audio queue

// The window's queue and the page's, each between its own marks.
TEST(AudioQueue, HeldBetweenTheMarks) {
    for (const QueueBounds b : {QueueBounds{}, page_queue}) {
        const std::uint32_t low = b.low_water;
        const std::uint32_t refill = b.refill;
        const std::uint32_t high = b.high_water;
        SCOPED_TRACE(high);
        ASSERT_LT(low, refill);
        ASSERT_LT(refill, high);
        struct Case {
            std::uint32_t queued;
            std::size_t fresh;
            QueuePlan want;
        };
        const Case cases[] = {
            {0, 100, {refill, 0, 100}},                    // starting: a cushion first
            {low - 1, 100, {refill - (low - 1), 0, 100}},  // ran dry
            {low, 100, {0, 0, 100}},                       // on the low mark: no cushion
            {high - 40, 100, {0, 60, 40}},                 // only the newest that fit
            {high, 100, {0, 100, 0}},                      // full: everything new dropped
            {high + 500, 7, {0, 7, 0}},
            {0, 0, {refill, 0, 0}},
        };
        for (const Case& c : cases) {
            const QueuePlan got = plan_queue(c.queued, c.fresh, b);
            EXPECT_EQ(got.silence, c.want.silence) << c.queued << " " << c.fresh;
            EXPECT_EQ(got.drop, c.want.drop) << c.queued << " " << c.fresh;
            EXPECT_EQ(got.keep, c.want.keep) << c.queued << " " << c.fresh;
            const std::size_t after = std::size_t(c.queued) + got.silence + got.keep;
            EXPECT_LE(after, std::max<std::size_t>(high, c.queued)) << "never past the high mark";
            EXPECT_EQ(got.drop + got.keep, c.fresh);
        }
    }
}

// A page fed late: the marks cover the longest wait between feeds by a quarter more, ignore
// stalls, and come back down once such waits stop.
TEST(AudioQueue, MarksRiseWithTheFeedersWaits) {
    constexpr vpc::Nanos ms = 1000000;
    struct Case {
        const char* what;
        std::vector<vpc::Nanos> waits;  // between feeds, in ms; negative: the queue ran dry
        vpc::Nanos covered_ms;          // the wait covered after them
    };
    // `n` feeds `wait` ms apart.
    const auto frames = [](std::size_t n, vpc::Nanos wait) {
        return std::vector<vpc::Nanos>(n, wait);
    };
    // A span of the marks' memory, in 17 ms frames.
    const std::size_t span = std::size_t(LateFeedBounds::memory / (17 * ms)) + 1;
    const auto then = [](std::vector<vpc::Nanos> a, const std::vector<vpc::Nanos>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"an animation frame each", frames(60, 17), 17},
        {"one frame 80 ms late", then(then(frames(30, 17), {80}), frames(30, 17)), 80},
        {"a wait longer than a stall counts for nothing", {17, 17, 5000, 17}, 17},
        {"80 ms that the queue did not last out: half as long again", {17, -80, 17}, 120},
        {"ran dry in a stall: still nothing", {17, -5000, 17}, 17},
        {"80 ms, then a span later 40 ms: the longest of the last span",
         then(then(then({80}, frames(span, 17)), {40}), frames(span, 17)), 40},
        {"80 ms long ago: halved each span, down to the frames' own",
         then({80}, frames(4 * span, 17)), 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LateFeedBounds b(page_queue);
        vpc::Nanos now = 1000 * ms;
        b.fed(now, 0);
        for (const vpc::Nanos w : c.waits) b.fed(now += (w < 0 ? -w : w) * ms, w < 0 ? 0 : 2000);
        EXPECT_EQ(b.covered(), c.covered_ms * ms);
        const QueueBounds q = b.bounds();
        const std::uint32_t cover = std::uint32_t(c.covered_ms * 48 * 5 / 4);
        EXPECT_EQ(q.low_water, std::max(cover, page_queue.low_water));
        EXPECT_EQ(q.refill - q.low_water, page_queue.refill - page_queue.low_water);
        EXPECT_EQ(q.high_water - q.low_water, page_queue.high_water - page_queue.low_water);
        b.restart();
        EXPECT_EQ(b.bounds().low_water, page_queue.low_water) << "a new run starts afresh";
    }
}

// A page feeds its output before every wait, with the sound up to the refresh it waits
// for; refreshes run back to back while catching up share a message, which holds at most
// page_feed_span and a refresh.
TEST(AudioQueue, PageFeedsBeforeEachWaitAndOnceASpanWhileCatchingUp) {
    struct Case {
        const char* what;
        std::function<bool(int)> waits;  // after refresh i
        int least_feeds, most_feeds;     // of 140 refreshes
    };
    const Case cases[] = {
        {"on time: a wait at every refresh", [](int) { return true; }, 140, 140},
        {"a frame every other refresh", [](int i) { return i % 2 == 1; }, 70, 70},
        {"two seconds back to back, then a wait", [](int i) { return i == 139; }, 23, 25},
        {"half a second behind, then on time", [](int i) { return i >= 35; }, 110, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Nanos fed_until = 0;
        int feeds = 0;
        for (int i = 0; i < 140; ++i) {
            const Nanos t = vpc::retrace_start(i + 1);
            if (feed_page_now(c.waits(i), fed_until, t)) {
                EXPECT_LE(t - fed_until, page_feed_span + refresh_ns) << i;
                fed_until = t;
                ++feeds;
            }
            if (c.waits(i)) {
                EXPECT_EQ(fed_until, t) << "a wait with sound left unfed, at " << i;
            }
        }
        EXPECT_GE(feeds, c.least_feeds);
        EXPECT_LE(feeds, c.most_feeds);
    }
}

// ---------------------------------------------------------------------------------------
// After the program has ended

TEST(FinalScreen, PromptOnTheSecondRowBelowTheProgramsLine) {
    std::vector<std::uint8_t> cells(80 * 25 * 2);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = std::uint8_t('a' + (i / 2) % 26);
        cells[i + 1] = 0x1E;
    }
    const FinalScreen s = final_screen(cells.data());
    EXPECT_EQ(std::memcmp(s.cells.data(), cells.data(), 160), 0) << "row 0 is the program's";
    const std::string prompt = "C:\\INTRO>";
    for (int col = 0; col < 80; ++col) {
        const char expected = col < int(prompt.size()) ? prompt[std::size_t(col)] : ' ';
        EXPECT_EQ(s.cells[std::size_t(160 + col * 2)], std::uint8_t(expected)) << col;
        EXPECT_EQ(s.cells[std::size_t(160 + col * 2 + 1)], 0x07) << col;
    }
    EXPECT_EQ(std::memcmp(s.cells.data() + 320, cells.data() + 320, cells.size() - 320), 0);
    EXPECT_EQ(s.cursor, 80 + 9);
}

}  // namespace
}  // namespace frontends
