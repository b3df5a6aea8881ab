/*
 * Draws the title picture as palette indices and checks the result. build_palette lays the colours
 * out as consecutive ramps, and the draw functions pick entries from them, mostly through an
 * ordered dither, and write them to one Canvas. draw_picture calls these back to front, as each
 * paints over what is there; draw_street comes last because it reads the finished scene to mirror
 * it. Functions that need chance seed a Prng of their own, so an extra draw in one leaves the
 * others unchanged. check_picture tests a picture against the rules for size, palette use and the
 * dark text window.
 */
#include "picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <set>

namespace tools {
namespace {

using Rgb6 = std::array<std::uint8_t, 3>;

constexpr int W = Picture::kWidth;
constexpr int H = Picture::kHeight;

// A fixed-seed generator, so the picture is the same on every run and host.
class Prng {
  public:
    // The seed must not be zero: shifts and XORs turn zero into zero for ever.
    explicit Prng(std::uint32_t seed) : s_(seed) {}
    std::uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Needs hi >= lo; range(9, 22) picks one of 14 values.
    int range(int lo, int hi) {
        return lo + int(next() % std::uint32_t(hi - lo + 1));
    }  // inclusive
    // From 0 up to 0.999999, so 1 is not reached.
    double unit() { return double(next() % 1000000u) / 1000000.0; }

  private:
    std::uint32_t s_;
};

// The threshold of the 4x4 ordered dither at a pixel, in (0, 1).
double bayer(int x, int y) {
    static constexpr int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The half step keeps the threshold between 0.03125 and 0.96875, so a fraction of 0 does not
    // pass it anywhere and a fraction of 1 passes it everywhere.
    return (m[y & 3][x & 3] + 0.5) / 16.0;
}

// A colour at position t of a ramp, its components on the DAC's scale of 0 to 63.
struct Stop {
    double t;
    double r, g, b;
};

// A run of palette entries from dark to bright.
struct Ramp {
    int first = 0;
    int count = 0;
    // Takes an offset within the ramp, not a palette entry, and clamps it, so callers may
    // overshoot at either end.
    int at(int i) const { return first + std::clamp(i, 0, count - 1); }
    int last() const { return first + count - 1; }
    // Position t in 0..1 along the ramp, dithered between neighbouring entries.
    int dither(double t, int x, int y) const {
        // With 24 entries, t = 0.5 gives v = 11.5: the 8 of 16 pixels whose threshold is below 0.5
        // take offset 12, the others 11.
        const double v = std::clamp(t, 0.0, 1.0) * (count - 1);
        const int base = int(std::floor(v));
        return at(base + ((v - base) > bayer(x, y) ? 1 : 0));
    }
};

// Collects the palette in the order of the add calls; a ramp's first entry is the size of the list
// when it is added.
class PaletteBuilder {
  public:
    // Takes entry 0 for black before the first ramp, which therefore starts at 1.
    PaletteBuilder() { colours_.push_back({0, 0, 0}); }

    // Needs at least two stops with rising t: the code reads the stop after the current one and
    // divides by the distance between them.
    Ramp add(int count, std::initializer_list<Stop> stops) {
        Ramp r{int(colours_.size()), count};
        const std::vector<Stop> s(stops);
        for (int i = 0; i < count; ++i) {
            const double t = count == 1 ? 0.0 : double(i) / (count - 1);
            // Finds the segment that holds t; it halts at the last but one stop, so s[k + 1]
            // exists.
            std::size_t k = 0;
            while (k + 2 < s.size() && t > s[k + 1].t) ++k;
            // For offset 7 of the 15 amber entries t is 0.5, between the stops at 0.45 and 0.8, so
            // u = 1/7 and the colour rounds to 37, 19, 2.
            const double u = std::clamp((t - s[k].t) / (s[k + 1].t - s[k].t), 0.0, 1.0);
            auto mix = [&](double a, double b) {
                return std::uint8_t(std::lround(a + (b - a) * u));
            };
            colours_.push_back(
                {mix(s[k].r, s[k + 1].r), mix(s[k].g, s[k + 1].g), mix(s[k].b, s[k + 1].b)});
        }
        return r;
    }
    int size() const { return int(colours_.size()); }
    const std::vector<Rgb6>& colours() const { return colours_; }

  private:
    std::vector<Rgb6> colours_;
};

// The palette, in ramps. Entry 0 is black; the amber ramp ends at the text colour, 39.
struct Ramps {
    Ramp sky, amber, logo, board, far, brick, concrete, warm, cool, pink, cyan, metal, street,
        panel, moon;
};

// The order of these calls fixes the entry numbers: sky takes 1 to 24, amber 25 to 39, logo 40 to
// 55, and so on up to moon at 136 to 139. A new ramp or another count moves every later one.
Ramps build_palette(PaletteBuilder& p) {
    Ramps r;
    r.sky = p.add(24, {{0.0, 2, 2, 9},
                       {0.3, 5, 4, 18},
                       {0.55, 14, 6, 28},
                       {0.75, 28, 9, 33},
                       {0.9, 44, 15, 31},
                       {1.0, 56, 27, 24}});
    // Must end at entry 39, so the 24 sky entries before it and its own 15 belong together.
    r.amber = p.add(15, {{0.0, 9, 3, 1}, {0.45, 34, 16, 2}, {0.8, 54, 34, 4}, {1.0, 63, 48, 8}});
    r.logo = p.add(16, {{0.0, 36, 2, 30},
                        {0.3, 55, 6, 18},
                        {0.55, 63, 26, 3},
                        {0.8, 63, 47, 14},
                        {1.0, 63, 62, 46}});
    r.board = p.add(4, {{0.0, 5, 1, 9}, {1.0, 28, 10, 40}});
    r.far = p.add(8, {{0.0, 3, 3, 11}, {1.0, 13, 11, 27}});
    r.brick = p.add(6, {{0.0, 7, 3, 5}, {1.0, 27, 12, 12}});
    r.concrete = p.add(6, {{0.0, 5, 6, 10}, {1.0, 22, 24, 30}});
    r.warm = p.add(8, {{0.0, 18, 10, 3}, {0.6, 52, 38, 12}, {1.0, 63, 58, 34}});
    r.cool = p.add(8, {{0.0, 3, 9, 20}, {0.6, 14, 36, 52}, {1.0, 42, 58, 63}});
    r.pink = p.add(6, {{0.0, 16, 2, 14}, {0.6, 52, 10, 44}, {1.0, 63, 40, 60}});
    r.cyan = p.add(6, {{0.0, 0, 12, 16}, {0.6, 6, 46, 54}, {1.0, 44, 63, 63}});
    r.metal = p.add(8, {{0.0, 7, 7, 10}, {1.0, 50, 50, 55}});
    r.street = p.add(12, {{0.0, 3, 3, 6}, {0.5, 10, 10, 15}, {1.0, 26, 25, 30}});
    // Fills the text window, where check_picture allows no component above 12; the brightest here
    // is 9.
    r.panel = p.add(8, {{0.0, 1, 1, 1}, {1.0, 9, 4, 3}});
    // The last four of the 140 entries, counting black.
    r.moon = p.add(4, {{0.0, 38, 38, 46}, {1.0, 63, 63, 60}});
    return r;
}

class Canvas {
  public:
    Canvas() : px_(std::size_t(W) * H, 0) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H; }
    // Points outside are dropped, so shapes may overhang the edges, as the first far building does
    // at x = -4.
    void set(int x, int y, int c) {
        if (inside(x, y)) px_[std::size_t(y) * W + x] = std::uint8_t(c);
    }
    // Outside the canvas this gives 0, the same value as a black pixel.
    int get(int x, int y) const { return inside(x, y) ? px_[std::size_t(y) * W + x] : 0; }
    // Clips before it calls `colour`, which gets canvas coordinates, not offsets from the corner.
    // Each pixel is written right after its own call, so `colour` may read the old value of the
    // pixel it is asked about.
    template <class F>
    void fill(int x0, int y0, int x1, int y1, F&& colour) {  // inclusive corners
        for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(W - 1, x1); ++x) set(x, y, colour(x, y));
    }
    void rect(int x0, int y0, int x1, int y1, int c) {
        fill(x0, y0, x1, y1, [c](int, int) { return c; });
    }
    // A reference to the live pixels: draw_street copies them and draw_picture moves them out at
    // the end.
    std::vector<std::uint8_t>& pixels() { return px_; }

  private:
    std::vector<std::uint8_t> px_;
};

// The ramp each entry belongs to, for darkening an entry within its own ramp.
class RampIndex {
  public:
    // Stores a copy of the ramp under each of its entries; entries in no ramp keep an empty one.
    explicit RampIndex(const Ramps& r) {
        for (const Ramp* ramp :
             {&r.sky, &r.amber, &r.logo, &r.board, &r.far, &r.brick, &r.concrete, &r.warm, &r.cool,
              &r.pink, &r.cyan, &r.metal, &r.street, &r.panel, &r.moon})
            for (int i = 0; i < ramp->count; ++i) of_[std::size_t(ramp->first + i)] = *ramp;
    }
    // darker(30, 3) gives 27, but darker(26, 3) stops at 25, where amber starts. A step count
    // longer than any ramp gives the first entry, which draw_street uses to tell which ramp a
    // pixel is from.
    int darker(int c, int steps) const {
        if (c == 0) return 0;
        const Ramp& r = of_[std::size_t(c)];
        return std::max(r.first, c - steps);
    }

  private:
    std::array<Ramp, 256> of_{};
};

// ---- The logo: the product name in blocky letters, 7 x 7 cells each.

constexpr int kLetterCells = 7;
// In pixels, so a letter is 35 wide and 28 high.
constexpr int kCellW = 5, kCellH = 4;

const char* const kLetterM[7] = {"XX...XX", "XXX.XXX", "XXXXXXX", "XX.X.XX",
                                 "XX...XX", "XX...XX", "XX...XX"};
const char* const kLetterA[7] = {"..XXX..", ".XX.XX.", "XX...XX", "XX...XX",
                                 "XXXXXXX", "XX...XX", "XX...XX"};
const char* const kLetterR[7] = {"XXXXXX.", "XX...XX", "XX...XX", "XXXXXX.",
                                 "XX.XX..", "XX..XX.", "XX...XX"};
const char* const kLetterQ[7] = {".XXXXX.", "XX...XX", "XX...XX", "XX...XX",
                                 "XX.X.XX", "XX..XX.", ".XXX.XX"};
const char* const kLetterU[7] = {"XX...XX", "XX...XX", "XX...XX", "XX...XX",
                                 "XX...XX", "XX...XX", ".XXXXX."};
const char* const kLetterE[7] = {"XXXXXXX", "XX.....", "XX.....", "XXXXXX.",
                                 "XX.....", "XX.....", "XXXXXXX"};

// The pixel mask of the logo, `w` x `h`, letters cut with rounded outer corners.
std::vector<bool> logo_mask(int& w, int& h) {
    const char* const* word[] = {kLetterM, kLetterA, kLetterR, kLetterQ,
                                 kLetterU, kLetterE, kLetterE};
    constexpr int gap = 5;
    const int lw = kLetterCells * kCellW;
    // 7 letters of 35 and 6 gaps of 5 make 275 pixels.
    w = 7 * lw + 6 * gap;
    h = kLetterCells * kCellH;
    std::vector<bool> mask(std::size_t(w) * h, false);
    for (int l = 0; l < 7; ++l) {
        // A cell outside the letter's grid counts as empty, so the rim of the grid is treated as
        // an outer edge.
        auto cell = [&](int cx, int cy) {
            return cx >= 0 && cy >= 0 && cx < kLetterCells && cy < kLetterCells &&
                   word[l][cy][cx] == 'X';
        };
        for (int cy = 0; cy < kLetterCells; ++cy)
            for (int cx = 0; cx < kLetterCells; ++cx) {
                if (!cell(cx, cy)) continue;
                const bool up = cell(cx, cy - 1), down = cell(cx, cy + 1), left = cell(cx - 1, cy),
                           right = cell(cx + 1, cy);
                for (int ly = 0; ly < kCellH; ++ly)
                    for (int lx = 0; lx < kCellW; ++lx) {
                        // Distances from the right and the bottom side of the cell, to test the
                        // four corners in the same way.
                        const int rx = kCellW - 1 - lx, ry = kCellH - 1 - ly;
                        // Where both neighbours at a corner are empty, this drops three pixels:
                        // the corner itself and the one next to it on each side.
                        if ((!up && !left && lx + ly < 2) || (!up && !right && rx + ly < 2) ||
                            (!down && !left && lx + ry < 2) || (!down && !right && rx + ry < 2))
                            continue;
                        // Letters start 40 pixels apart, so the third begins at x = 80.
                        mask[std::size_t(cy * kCellH + ly) * w + l * (lw + gap) + cx * kCellW +
                             lx] = true;
                    }
            }
    }
    return mask;
}

// ---- The scene, back to front.

constexpr int kHorizon = 150;  // where the sky gradient ends
// The sidewalk takes rows 183 to 189 and the street the rows from 190 down.
constexpr int kSidewalkTop = 183;
constexpr int kStreetTop = 190;

void draw_sky(Canvas& c, const Ramps& r) {
    c.fill(0, 0, W - 1, kStreetTop - 1, [&](int x, int y) {
        // The power holds the dark colours a little longer: at row 75, halfway, t is 0.45 instead
        // of 0.5.
        const double t = std::pow(double(y) / kHorizon, 1.15);
        return r.sky.dither(t, x, y);
    });
    // Stars where the sky is dark; a few bright ones get rays.
    Prng rng(0x5EEDu);
    for (int i = 0; i < 90; ++i) {
        const int x = rng.range(0, W - 1), y = rng.range(48, 112);
        // 8 and 9, a fifth of the stars, get rays; 5 to 7 are plain bright ones.
        const int bright = rng.range(0, 9);
        if (bright >= 8) {
            c.set(x, y, r.moon.at(3));
            c.set(x - 1, y, r.moon.at(0));
            c.set(x + 1, y, r.moon.at(0));
            c.set(x, y - 1, r.moon.at(1));
            c.set(x, y + 1, r.moon.at(1));
        } else {
            // `bright` is 0 to 4 in the second case, so these stars take sky offsets 14 to 18,
            // lighter than the sky around them.
            c.set(x, y, bright >= 5 ? r.moon.at(1) : r.sky.at(14 + bright));
        }
    }
    // A crescent moon. Pixels are 1.2 times as tall as wide on the display, so circles are
    // drawn 1/1.2 as tall.
    const double mx = 290, my = 64, rad = 10;
    for (int y = int(my - rad); y <= int(my + rad); ++y)
        for (int x = int(mx - rad - 2); x <= int(mx + rad + 2); ++x) {
            const double dx = x - mx, dy = (y - my) * 1.2;
            const double d = std::sqrt(dx * dx + dy * dy);
            // The distance to a second disc, shifted 4.5 to the left and 2.5 up. What it covers
            // stays sky, which leaves the crescent at the lower right.
            const double ex = x - (mx - 4.5), ey = (y - (my - 2.5)) * 1.2;
            const double e = std::sqrt(ex * ex + ey * ey);
            if (d <= rad && e > rad - 0.5) {
                // The light rises from 0.25 at the inner edge, where e is 10, to full at e = 14.5.
                const double lit = std::clamp((e - rad) / 6.0 + 0.25, 0.0, 1.0);
                c.set(x, y, r.moon.dither(lit, x, y));
            } else if (d <= rad + 2.5 && d > rad && e > rad) {
                // Half of the pixels in the ring, as 8 of the 16 thresholds lie below 0.5.
                if (bayer(x, y) < 0.5) c.set(x, y, r.sky.at(9));  // faint halo
            }
        }
}

void draw_far_city(Canvas& c, const Ramps& r) {
    Prng rng(0xC17Eu);
    // Starts off the canvas, so the first building can be cut by the left edge.
    int x = -4;
    while (x < W) {
        const int w = rng.range(9, 22);
        // The two stretches below draw a second value over this one, so moving their limits shifts
        // the random sequence for all buildings after them.
        int top = rng.range(72, 112);
        if (x > 60 && x < 100) top = rng.range(118, 136);  // a low stretch where the horizon glows
        if (x > 250 && x < 275) top = rng.range(104, 128);
        const bool spire = rng.range(0, 5) == 0;
        for (int yy = top; yy < kSidewalkTop; ++yy)
            for (int xx = x; xx < x + w; ++xx) {
                const double t = 0.15 + 0.75 * double(yy - top) / double(kSidewalkTop - top);
                // The left column is a little lighter, which sets a building off from the one it
                // adjoins.
                c.set(xx, yy, r.far.dither(t * 0.85 + (xx == x ? 0.12 : 0.0), xx, yy));
            }
        if (spire) {
            for (int yy = top - 9; yy < top; ++yy) c.set(x + w / 2, yy, r.far.at(3));
            c.set(x + w / 2, top - 10, r.amber.at(9));  // aircraft warning light
        }
        // Small lit windows.
        for (int yy = top + 3; yy < kSidewalkTop - 4; yy += 4)
            for (int xx = x + 2; xx < x + w - 2; xx += 3) {
                // Of 100 rolls, 14 give a warm window, 5 a cool one and 3 a pale one; the rest
                // leave the wall as it is.
                const int roll = rng.range(0, 99);
                if (roll < 14)
                    c.set(xx, yy, r.warm.at(rng.range(0, 3)));
                else if (roll < 19)
                    c.set(xx, yy, r.cool.at(rng.range(0, 3)));
                else if (roll < 22)
                    c.set(xx, yy, r.far.at(7));
            }
        // Three times in four the next building adjoins; otherwise a gap of 1 to 4 pixels shows
        // the sky. The width is at least 9, so the loop ends.
        x += w + (rng.range(0, 3) == 0 ? rng.range(1, 4) : 0);
    }
}

// A window of a near building: a lit interior with a light gradient, or a dark pane.
void draw_window(Canvas& c, const Ramps& r, Prng& rng, int x0, int y0, int w, int h,
                 const Ramp& wall) {
    // 42 in 100 windows are warm, 18 cool and 40 dark. The cases use different numbers of draws,
    // so a changed limit alters the windows that follow as well.
    const int roll = rng.range(0, 99);
    // One pixel wider than the pane on each side; the pane and the sill are then painted over it.
    c.rect(x0 - 1, y0 - 1, x0 + w, y0 + h, wall.at(0));  // recess
    if (roll < 42) {
        const double base = 0.25 + 0.6 * rng.unit();
        c.fill(x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) {
            // Relative to `base` the light runs from +0.15 in the top row down to almost -0.2 at
            // the bottom.
            return r.warm.dither(base + 0.35 * (1.0 - double(y - y0) / h) - 0.2, x, y);
        });
        // One lit window in three; with h = 11 the blind covers the top four rows.
        if (rng.range(0, 2) == 0)
            c.rect(x0, y0, x0 + w - 1, y0 + h / 3, r.warm.at(1));  // half-drawn blind
    } else if (roll < 60) {
        const double base = 0.2 + 0.6 * rng.unit();
        c.fill(x0, y0, x0 + w - 1, y0 + h - 1,
               [&](int x, int y) { return r.cool.dither(base + 0.25 * double(y - y0) / h, x, y); });
    } else {
        c.fill(x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) {
            // The sum of the offsets is constant along a diagonal, so a streak recurs every 5
            // pixels.
            return (x - x0 + y - y0) % 5 == 0 ? r.far.at(5) : r.cool.at(0);  // a reflection streak
        });
    }
    c.rect(x0, y0 + h, x0 + w - 1, y0 + h, wall.at(wall.count - 1));  // sill
}

void draw_near_buildings(Canvas& c, const Ramps& r) {
    // One generator serves the three buildings, so the windows depend on the order of the loops
    // below.
    Prng rng(0xB1D6u);
    // Left: a brick block, a shorter block next to it.
    auto brick_wall = [&](int x0, int y0, int x1, int y1) {
        c.fill(x0, y0, x1, y1, [&](int x, int y) {
            // A course is two rows of brick and one of mortar.
            const int row = (y - y0) / 3;
            // Upright joints come every 6 pixels and shift by 3 in odd courses: x = 0, 6, 12 in
            // the first, 3, 9, 15 in the next.
            const bool mortar = (y - y0) % 3 == 2 || (x + (row % 2) * 3) % 6 == 0;
            const double light =
                0.15 + 0.45 * double(y - y0) / double(y1 - y0);  // city glow from below
            // The right-hand column is lighter, to mark the corner of the building.
            return mortar ? r.brick.at(0) : r.brick.dither(light + (x == x1 ? 0.3 : 0.0), x, y);
        });
        // Painted after the wall, over its top rows.
        c.rect(x0, y0, x1, y0 + 1, r.brick.at(5));  // parapet
        c.rect(x0, y0 + 2, x1, y0 + 2, r.brick.at(0));
    };
    brick_wall(0, 72, 58, kSidewalkTop - 1);
    for (int y = 80; y < 168; y += 18)
        for (int x = 5; x < 54; x += 13) draw_window(c, r, rng, x, y, 7, 11, r.brick);
    brick_wall(59, 96, 100, kSidewalkTop - 1);
    for (int y = 104; y < 168; y += 18)
        for (int x = 64; x < 96; x += 11) draw_window(c, r, rng, x, y, 6, 10, r.brick);

    // Right: a concrete tower with a fire escape.
    c.fill(253, 78, W - 1, kSidewalkTop - 1, [&](int x, int y) {
        const double light = 0.2 + 0.5 * double(y - 78) / double(kSidewalkTop - 78);
        // A dark line ends each storey of 22 rows, at rows 99, 121, 143 and 165; the fire escape's
        // landings below use the same rows.
        return (y - 78) % 22 == 21 ? r.concrete.at(0)
                                   : r.concrete.dither(light + (x == 253 ? 0.35 : 0.0), x, y);
    });
    c.rect(253, 78, W - 1, 79, r.concrete.at(5));
    for (int y = 86; y < 170; y += 22)
        for (int x = 259; x < 316; x += 15) draw_window(c, r, rng, x, y, 8, 13, r.concrete);
    for (int y = 99; y < 170; y += 22) {  // fire escape landings and ladders
        c.rect(268, y, 300, y, r.metal.at(4));
        for (int x = 268; x <= 300; x += 3) c.set(x, y - 1, r.metal.at(2));
        // The ladder goes 21 rows down, to just above the next landing, while x moves from 270 to
        // 296. The lowest one reaches row 186; draw_street later paints the sidewalk over its end.
        for (int k = 0; k < 21; ++k) c.set(270 + (k * 28) / 21, y + 1 + k, r.metal.at(3));
    }
}

// The billboard on the roofs with the logo, framed by marquee bulbs.
void draw_billboard(Canvas& c, const Ramps& r) {
    constexpr int x0 = 10, x1 = 309, y0 = 3, y1 = 47;
    // Struts down to the roofs.
    for (int sx : {40, 110, 210, 280}) {
        // Runs to row 95 whatever stands there: the near buildings and the shop are drawn later
        // and hide the lower ends of three of the struts.
        for (int y = y1 + 1; y < 96; ++y) {
            c.set(sx, y, r.metal.at(1));
            c.set(sx + 1, y, r.metal.at(2));
        }
        // Four braces of 12 rows each, from row 48 to row 95, each leaning 5 pixels to the right.
        for (int y = y1 + 1; y < 96; y += 12)  // cross braces
            for (int k = 0; k < 12; ++k) c.set(sx + 2 + k / 2, y + k, r.metal.at(1));
    }
    c.rect(x0, y1 + 1, x1, y1 + 2, r.metal.at(1));  // catwalk
    for (int x = x0; x <= x1; x += 4) c.rect(x, y1 + 3, x, y1 + 5, r.metal.at(1));
    c.rect(x0, y1 + 6, x1, y1 + 6, r.metal.at(2));

    // The board: frame, then a dark face.
    c.rect(x0, y0, x1, y1, r.metal.at(5));
    // Each shape is inset by one more pixel than the last, which leaves a light rim and a dark one
    // around the face.
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, r.metal.at(2));
    c.fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, [&](int x, int y) {
        const double t = 0.05 + 0.42 * (1.0 - double(y - y0) / (y1 - y0));
        return r.board.dither(t, x, y);
    });

    // Bulbs along the frame, every other one lit, with a halo on the face.
    int n = 0;
    // `n` counts on across the four loops below, which go round the frame clockwise, so lit and
    // unlit bulbs alternate along each side.
    auto bulb = [&](int bx, int by) {
        const bool lit = (n++ % 2) == 0;
        for (int dy = -2; dy <= 3; ++dy)
            for (int dx = -2; dx <= 3; ++dx) {
                const int x = bx + dx, y = by + dy;
                // Offsets 0 and 1 give 1, -1 and 2 give 3, -2 and 3 give 5. So 1 is the bulb, 3
                // the ring where the halo goes, and 5 is left alone.
                const int core =
                    std::max(std::abs(2 * dx - 1), std::abs(2 * dy - 1));  // 1 in the 2x2 core
                if (core <= 1)
                    c.set(x, y,
                          lit ? (dx == 0 && dy == 0 ? r.logo.last() : r.amber.last())
                              : r.amber.at(7));
                else if (lit && core <= 3 && bayer(x, y) < 0.6)
                    c.set(x, y, r.amber.at(core == 3 ? 1 : 4));
                else if (!lit && core <= 3 && bayer(x, y) < 0.3)
                    c.set(x, y, r.amber.at(0));
            }
    };
    for (int x = x0 + 6; x <= x1 - 6; x += 8) bulb(x, y0 + 4);
    for (int y = y0 + 12; y <= y1 - 12; y += 8) bulb(x1 - 5, y);
    for (int x = x1 - 6; x >= x0 + 6; x -= 8) bulb(x, y1 - 5);
    for (int y = y1 - 12; y >= y0 + 12; y -= 8) bulb(x0 + 4, y);

    // The logo: drop shadow, outline, a vertical gradient from hot magenta up to pale gold
    // with a bright top edge and a shaded lower edge.
    int lw = 0, lh = 0;
    const std::vector<bool> mask = logo_mask(lw, lh);
    // Centred across; with 28 rows the logo covers rows 12 to 39, inside the face of the board.
    const int lx = (W - lw) / 2, ly = 12;
    // False outside the mask, so the edge tests below need no range checks of their own.
    auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < lw && y < lh && mask[std::size_t(y) * lw + x];
    };
    // The margins leave room for the outline, one pixel out, and for the shadow, up to three
    // pixels right and down.
    for (int y = -2; y < lh + 4; ++y)
        for (int x = -2; x < lw + 4; ++x) {
            if (on(x, y)) continue;
            bool near = false;
            // Any of the eight neighbours makes this an outline pixel; the outline is tested first
            // and so wins over the shadow.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = on(x + dx, y + dy);
            if (near)
                c.set(lx + x, ly + y, r.board.at(3));
            else if (on(x - 3, y - 3) || on(x - 2, y - 2))
                c.set(lx + x, ly + y, r.board.at(0));
        }
    for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x) {
            if (!on(x, y)) continue;
            const double t = 1.0 - double(y) / (lh - 1);
            // A chrome band: the gradient restarts a little brighter below the middle.
            const double band = y >= lh / 2 ? 0.22 : 0.0;
            // Row 13 comes out at 0.49 and row 14 at 0.68, which gives the hard line across the
            // middle.
            int colour = r.logo.dither(std::clamp(t * 0.95 + band, 0.0, 1.0), lx + x, ly + y);
            // The first match wins: a pixel on both the top and the right edge is bright. `colour`
            // is a palette entry, so the ramp's first entry is subtracted before at() is called.
            if (!on(x, y - 1))
                colour = r.logo.last();
            else if (!on(x, y + 1) || !on(x + 1, y))
                colour = r.logo.at(std::max(0, colour - r.logo.first - 3));
            else if (!on(x - 1, y))
                colour = r.logo.at(colour - r.logo.first + 2);
            c.set(lx + x, ly + y, colour);
        }
}

// A neon tube from (x0,y0) to (x1,y1) (horizontal or vertical) with a dithered glow.
void neon(Canvas& c, const Ramp& ramp, int x0, int y0, int x1, int y1) {
    const int glow = 4;
    for (int y = std::min(y0, y1) - glow; y <= std::max(y0, y1) + glow; ++y)
        for (int x = std::min(x0, x1) - glow; x <= std::max(x0, x1) + glow; ++x) {
            // Distance to the span of the tube, 0 within it, so the glow rounds off at the ends.
            const int dx = x < std::min(x0, x1) ? std::min(x0, x1) - x
                                                : (x > std::max(x0, x1) ? x - std::max(x0, x1) : 0);
            const int dy = y < std::min(y0, y1) ? std::min(y0, y1) - y
                                                : (y > std::max(y0, y1) ? y - std::max(y0, y1) : 0);
            // 1.44 is 1.2 squared, for the tall pixels.
            const double d = std::sqrt(double(dx * dx) + double(dy * dy) * 1.44);
            // On the tube d is 0. The direct neighbours, at 1 and 1.2, take the second brightest
            // entry; diagonal ones, at 1.56, already belong to the glow.
            if (d < 0.5)
                c.set(x, y, ramp.last());
            else if (d < 1.5)
                c.set(x, y, ramp.at(ramp.count - 2));
            else if (d < glow + 0.5) {
                // Falls from 1 at d = 1.5 to 0 at d = 4.5. At d = 3 it is 0.5, which lights 9 of
                // 16 pixels at offset 1. The glow uses offsets 0 to 3, so a ramp of 6 keeps its
                // two brightest for the tube.
                const double a = 1.0 - (d - 1.5) / (glow - 1.0);
                if (a > bayer(x, y) * 0.9)
                    c.set(x, y, ramp.at(a > 0.75 ? 3 : a > 0.5 ? 2 : a > 0.25 ? 1 : 0));
            }
        }
}

// An arcade cabinet on display: a dark body with a lit screen.
void cabinet(Canvas& c, const Ramps& r, int x0, int y1, int w) {
    const int h = 34;
    // `y1` is the bottom row and is included, so the body has 35 rows.
    const int y0 = y1 - h;
    c.fill(x0, y0, x0 + w - 1, y1,
           [&](int x, int) { return x == x0 ? r.metal.at(1) : r.panel.at(1); });
    c.rect(x0 + 1, y0, x0 + w - 2, y0 + 4, r.pink.at(3));  // marquee strip of the cabinet
    c.rect(x0 + 2, y0 + 1, x0 + w - 3, y0 + 3, r.pink.at(4));
    // Ten rows of screen, from 0.95 at the top to 0.35 at the bottom.
    c.fill(x0 + 2, y0 + 7, x0 + w - 3, y0 + 16, [&](int x, int y) {
        return r.cool.dither(0.95 - 0.6 * double(y - y0 - 7) / 9.0, x, y);
    });
    c.set(x0 + 4, y0 + 11, r.warm.last());  // a sprite on the screen
    c.set(x0 + 5, y0 + 11, r.warm.last());
    c.rect(x0 + 1, y0 + 18, x0 + w - 2, y0 + 20, r.metal.at(3));  // control deck
    c.set(x0 + 3, y0 + 17, r.pink.last());                        // joystick ball
    c.set(x0 + w - 4, y0 + 18, r.cyan.last());                    // buttons
    c.set(x0 + w - 6, y0 + 18, r.amber.at(12));
}

void draw_shop(Canvas& c, const Ramps& r) {
    constexpr int x0 = 131, x1 = 252;
    // Upper floors.
    c.fill(x0, 64, x1, 104, [&](int x, int y) {
        const double light = 0.15 + 0.4 * double(y - 64) / 40.0;
        // Dark lines between the storeys, at rows 83 and 103.
        return (y - 64) % 20 == 19 ? r.concrete.at(0)
                                   : r.concrete.dither(light + (x == x0 ? 0.4 : 0.0), x, y);
    });
    c.rect(x0 - 1, 62, x1 + 1, 63, r.concrete.at(5));
    // The shop's own seed, so its windows do not depend on those of the near buildings.
    Prng rng(0x5407u);
    for (int y = 69; y < 100; y += 20)
        for (int x = x0 + 7; x < x1 - 8; x += 16) draw_window(c, r, rng, x, y, 9, 12, r.concrete);

    // Fascia with a pink neon tube along it and cyan stars at the ends.
    c.fill(x0, 105, x1, 116,
           [&](int x, int y) { return r.board.dither(0.1 + 0.15 * double(y - 105) / 11.0, x, y); });
    c.rect(x0, 105, x1, 105, r.metal.at(4));
    // Stops 18 pixels short of each end, which leaves room for the stars.
    neon(c, r.pink, x0 + 18, 110, x1 - 18, 110);
    for (int sx : {x0 + 8, x1 - 8}) {
        neon(c, r.cyan, sx - 3, 110, sx + 3, 110);
        neon(c, r.cyan, sx, 108, sx, 112);
    }

    // Ground floor: dark wall, and the lit display window that fills most of it.
    c.fill(x0, 117, x1, kSidewalkTop - 1, [&](int x, int y) {
        return r.concrete.dither(0.1 + 0.25 * double(y - 117) / 66.0 + (x == x0 ? 0.3 : 0.0), x, y);
    });
    // The glass, corners included; the frame is drawn two pixels outside it.
    constexpr int wx0 = 136, wx1 = 247, wy0 = 119, wy1 = 174;
    c.fill(wx0, wy0, wx1, wy1, [&](int x, int y) {
        // Warm light from lamps near the ceiling, falling off downwards.
        const double t = 0.75 - 0.75 * double(y - wy0) / double(wy1 - wy0);
        return r.warm.dither(t * 0.8, x, y);
    });
    for (int x = wx0 + 6; x < wx1; x += 18) {  // ceiling spots
        c.rect(x, wy0, x + 3, wy0, r.warm.last());
        c.rect(x + 1, wy0 + 1, x + 2, wy0 + 1, r.warm.at(6));
    }
    // Two cabinets on each side, the inner ones narrower and two rows higher, as if they stood
    // further back.
    cabinet(c, r, wx0 + 3, wy1 - 1, 12);
    cabinet(c, r, wx0 + 17, wy1 - 3, 11);
    cabinet(c, r, wx1 - 14, wy1 - 1, 12);
    cabinet(c, r, wx1 - 27, wy1 - 3, 11);
    // Painted after the cabinets, so it covers the lowest row of the outer two.
    c.rect(wx0, wy1 - 1, wx1, wy1, r.brick.at(2));  // display floor
    // Window frame and mullions.
    c.rect(wx0 - 2, wy0 - 2, wx1 + 2, wy0 - 1, r.metal.at(3));
    c.rect(wx0 - 2, wy1 + 1, wx1 + 2, wy1 + 2, r.metal.at(3));
    c.rect(wx0 - 2, wy0 - 2, wx0 - 1, wy1 + 2, r.metal.at(3));
    c.rect(wx1 + 1, wy0 - 2, wx1 + 2, wy1 + 2, r.metal.at(2));
    // Cyan neon outline inside the glass.
    neon(c, r.cyan, wx0 + 1, wy0 + 2, wx0 + 1, wy1 - 3);
    // Drawn after the frame, because the glow reaches 4 pixels and spills over it.
    neon(c, r.cyan, wx1 - 1, wy0 + 2, wx1 - 1, wy1 - 3);
}

// The LED sign that hangs in the display window: a metal bezel around a dark dot matrix, the
// window the scroll text runs through.
void draw_sign(Canvas& c, const Ramps& r) {
    // The bezel is 5 pixels wide on each side of the text window.
    constexpr int bx0 = kWindowLeft - 5, bx1 = kWindowRight + 5, by0 = kBandTop - 5,
                  by1 = kBandBottom + 5;
    // Chains up to the window head.
    for (int y = 119; y < by0; ++y) {
        c.set(bx0 + 6, y, y % 2 ? r.metal.at(6) : r.metal.at(3));
        c.set(bx1 - 6, y, y % 2 ? r.metal.at(6) : r.metal.at(3));
    }
    // Bezel: lit from above, bevelled.
    c.fill(bx0, by0, bx1, by1, [&](int x, int y) {
        // 0 on the outermost ring and 4 on the innermost; from 5 on lies the matrix, which the
        // second fill paints over.
        const int edge = std::min({x - bx0, bx1 - x, y - by0, by1 - y});
        const double t = 0.85 - 0.6 * double(y - by0) / (by1 - by0);
        if (edge == 0) return r.metal.at(1);
        // Light on the top and left sides and dark on the others, as if lit from the upper left.
        if (edge == 1) return (y - by0 <= 1 || x - bx0 <= 1) ? r.metal.at(7) : r.metal.at(2);
        // check_picture wants entry 0 used, and this ring is where the scene sets it.
        if (edge == 4) return 0;  // the recess around the matrix
        return r.metal.dither(t, x, y);
    });
    for (int sx : {bx0 + 2, bx1 - 2})  // screws
        for (int sy : {by0 + 2, by1 - 2}) {
            c.set(sx, sy, r.metal.at(7));
            c.set(sx + 1, sy, r.metal.at(1));
        }
    // A red power LED on the bezel, and a tiny brand plate.
    c.set(bx1 - 2, by1 - 4, r.pink.last());
    c.rect(bx0 + 18, by1 - 1, bx1 - 18, by1 - 1, r.amber.at(5));

    // The matrix: near-black, a shade lighter towards the middle, unlit LEDs on a 2-pixel grid.
    c.fill(kWindowLeft, kBandTop, kWindowRight, kBandBottom, [&](int x, int y) {
        const double mid = (kBandTop + kBandBottom) / 2.0;
        // 0.55 in the middle row, falling to 0.05 at the top and bottom rows.
        const double t = 0.55 - 0.5 * std::abs(y - mid) / (mid - kBandTop);
        // Odd offsets in both directions, so one pixel in four is a dot.
        const bool dot = (x - kWindowLeft) % 2 == 1 && (y - kBandTop) % 2 == 1;
        const int base = r.panel.dither(t * 0.75, x, y);
        // The dots are three steps brighter than their ground, but still in the panel ramp and so
        // within the darkness limit.
        return dot ? r.panel.at(base - r.panel.first + 3) : base;
    });
    // The glass catches the shop's light along its top rows.
    for (int x = kWindowLeft; x <= kWindowRight; ++x)
        if ((x + 1) % 7 < 3) c.set(x, kBandTop, r.panel.last());
}

void draw_lamp(Canvas& c, const Ramps& r) {
    constexpr int px = 116, head_y = 86;
    // A round halo around the head, brightest at the bulb, thinning out into the night.
    constexpr double halo = 16;
    for (int y = head_y - 16; y <= head_y + 16; ++y)
        for (int x = px - int(halo) - 1; x <= px + int(halo) + 1; ++x) {
            // The half pixel puts the centre between the two columns of the pole.
            const double dx = x - px + 0.5, dy = (y - head_y) * 1.2;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d >= halo) continue;
            const double a = std::pow(1.0 - d / halo, 1.6);
            // Solid above 0.12; below that fewer pixels are set as `a` falls, 6 of 16 at a = 0.06.
            if (a > 0.12 || bayer(x, y) < a * 6.0)
                c.set(x, y, r.amber.dither(0.08 + a * 1.1, x, y));
        }
    // The pool of light on the sidewalk.
    for (int y = kSidewalkTop; y < kStreetTop - 2; ++y)
        for (int x = px - 30; x <= px + 30; ++x) {
            // An ellipse 30 pixels to each side and 6 rows up and down, centred on row 186. Its
            // amber entries are how draw_street knows the light, so another ramp here would be
            // painted over.
            const double dx = (x - px) / 30.0, dy = (y - kSidewalkTop - 3) / 6.0;
            const double a = 1.0 - std::sqrt(dx * dx + dy * dy);
            if (a > 0) c.set(x, y, r.amber.dither(0.05 + a * 0.5, x, y));
        }
    // Pole, arm and head.
    for (int y = head_y; y < kSidewalkTop + 2; ++y) {
        c.set(px - 1, y, r.metal.at(1));
        c.set(px, y, r.metal.at(3));
    }
    c.rect(px - 3, kSidewalkTop - 2, px + 2, kSidewalkTop + 2, r.metal.at(2));
    c.rect(px - 5, head_y - 3, px + 4, head_y - 2, r.metal.at(4));
    c.rect(px - 4, head_y - 1, px + 3, head_y, r.amber.last());
    c.rect(px - 2, head_y + 1, px + 1, head_y + 1, r.amber.at(12));
    c.set(px - 1, head_y - 1, r.logo.last());
    c.set(px, head_y - 1, r.logo.last());
}

void draw_street(Canvas& c, const Ramps& r, const RampIndex& ramps) {
    // Sidewalk slabs, keeping the lamp's light on them.
    c.fill(0, kSidewalkTop, W - 1, kStreetTop - 3, [&](int x, int y) {
        // Still the old pixel, as fill writes it after this call returns.
        const int current = c.get(x, y);
        if (current >= r.amber.first && current <= r.amber.last()) return current;
        // A joint moves 2 pixels to the left with each row, which slants the slabs; the top row is
        // joint throughout.
        const bool joint = (x + (y - kSidewalkTop) * 2) % 24 == 0 || y == kSidewalkTop;
        return joint ? r.street.at(5)
                     : r.street.dither(0.5 + 0.5 * double(y - kSidewalkTop - 1) / 3.0, x, y);
    });
    c.rect(0, kStreetTop - 2, W - 1, kStreetTop - 2, r.street.last());  // kerb edge
    c.rect(0, kStreetTop - 1, W - 1, kStreetTop - 1, r.street.at(1));
    // Wet asphalt mirroring the street front, stretched, rippled and fading with distance.
    const std::vector<std::uint8_t> above = c.pixels();
    auto source = [&](int x, int y) {
        // Clamped, so a ripple past the side repeats the edge pixel.
        return int(above[std::size_t(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)]);
    };
    for (int y = kStreetTop; y < H; ++y) {
        const int depth = y - kStreetTop;
        for (int x = 0; x < W; ++x) {
            // Shifts the source by up to 2 pixels either way.
            const int ripple = int(std::lround(1.5 * std::sin(y * 1.7 + x * 0.05)));
            // Street row 190 mirrors row 182, row 191 mirrors row 179: each step down skips three
            // rows up, so a tall front fits into the few rows of street.
            const int src = source(x + ripple, kSidewalkTop - 1 - depth * 3);
            // The share of pixels that keep a reflection: 0.8 in the first row, 0.55 five rows
            // down.
            const double keep = 0.8 - depth * 0.05;
            int colour = r.street.dither(0.3 - 0.3 * depth / (H - kStreetTop), x, y);
            // The longest ramp has 24 entries, so 100 steps give the first entry of the pixel's
            // ramp. Black, sky, far buildings and plain walls do not count as lit and leave the
            // asphalt as it is.
            const bool lit = src != 0 && ramps.darker(src, 100) != r.sky.first &&
                             ramps.darker(src, 100) != r.far.first &&
                             ramps.darker(src, 100) != r.concrete.first &&
                             ramps.darker(src, 100) != r.brick.first;
            // One step darker in the first four rows, two in the next four, and so on.
            if (lit && bayer(x + depth, y) < keep) colour = ramps.darker(src, 1 + depth / 4);
            c.set(x, y, colour);
        }
    }
    // Lane marks.
    for (int x = 6; x < W; x += 40) c.rect(x, 197, x + 17, 197, r.street.at(7));
}

}  // namespace

// The order matters beyond the overlap: the near buildings must follow the billboard to hide its
// struts, and the lamp must precede the street, which keeps its light.
Picture draw_picture() {
    PaletteBuilder builder;
    const Ramps r = build_palette(builder);
    const RampIndex ramps(r);
    Canvas c;
    draw_sky(c, r);
    draw_far_city(c, r);
    draw_billboard(c, r);
    draw_near_buildings(c, r);
    draw_shop(c, r);
    draw_sign(c, r);
    draw_lamp(c, r);
    draw_street(c, r, ramps);

    Picture p;
    // Empties the canvas, so nothing may draw on it after this.
    p.pixels = std::move(c.pixels());
    // Sized to 256 first: the builder's colours are copied over the front, and the entries after
    // them stay black.
    p.palette.assign(256, Rgb6{0, 0, 0});
    std::copy(builder.colours().begin(), builder.colours().end(), p.palette.begin());
    return p;
}

// Returns one message a problem, and an empty list if the picture passes; make_picture refuses to
// write on any message unless forced.
std::vector<std::string> check_picture(const Picture& p) {
    std::vector<std::string> problems;
    if (p.pixels.size() != std::size_t(Picture::kWidth) * Picture::kHeight) {
        problems.push_back("picture is not " + std::to_string(Picture::kWidth) + "x" +
                           std::to_string(Picture::kHeight));
        // Ends here because the window test below indexes the pixels by row and column.
        return problems;
    }
    if (p.palette.size() != 256) problems.push_back("palette does not have 256 entries");
    std::array<int, 256> count{};
    // The pixels are bytes, so 256 counters cover every value.
    for (auto v : p.pixels) ++count[v];
    std::string unused;
    for (int i = 0; i < kColours; ++i) {
        if (count[std::size_t(i)] == 0) {
            unused += ' ';
            unused += std::to_string(i);
        }
    }
    if (!unused.empty()) problems.push_back("palette entries not used:" + unused);
    for (int i = kColours; i < 256; ++i)
        if (count[std::size_t(i)] != 0)
            problems.push_back("palette entry " + std::to_string(i) + " is used; only 0.." +
                               std::to_string(kColours - 1) + " may be");
    // A palette of the wrong size has been reported above; the tests inside index it and would
    // read past its end.
    if (p.palette.size() == 256) {
        if (p.palette[0] != Rgb6{0, 0, 0}) problems.push_back("palette entry 0 is not black");
        // Two neighbouring entries of a ramp can round to the same colour if its stops are too
        // close; the set then comes out smaller.
        std::set<Rgb6> distinct(p.palette.begin(), p.palette.begin() + kColours);
        if (distinct.size() != std::size_t(kColours))
            problems.push_back("entries 0.." + std::to_string(kColours - 1) + " hold only " +
                               std::to_string(distinct.size()) + " distinct colours");
        for (const auto& e : p.palette)
            if (e[0] > 63 || e[1] > 63 || e[2] > 63)
                problems.push_back("a palette component exceeds 6 bits");
        // Red and green together must reach 90; the end of the amber ramp has 63 + 48 = 111.
        const auto& text = p.palette[kTextColour];
        if (text[0] + text[1] < 90) problems.push_back("the text colour is not bright");
        for (int y = kBandTop; y <= kBandBottom; ++y)
            for (int x = kWindowLeft; x <= kWindowRight; ++x) {
                const auto& e = p.palette[p.pixels[std::size_t(y) * Picture::kWidth + x]];
                if (std::max({e[0], e[1], e[2]}) > 12) {
                    problems.push_back("pixel " + std::to_string(x) + "," + std::to_string(y) +
                                       " in the text window is not dark");
                    // The break leaves the inner loop and this ends the outer one, so just the
                    // first bright pixel is reported.
                    y = kBandBottom + 1;
                    break;
                }
            }
    }
    return problems;
}

}  // namespace tools
