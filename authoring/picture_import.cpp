/*
 * Turns a decoded PNG into a 320x200 picture with a palette of 6-bit components. An indexed image
 * of the right size is taken as it is; another is cropped or padded, resampled one axis at a time,
 * and counted into a histogram of 6-bit colours, which median cut and k-means reduce to a palette
 * before the pixels are mapped to it, with error diffusion if asked. During the reduction palette
 * positions run from 0 without gaps; they become real entry numbers, stepping over the reserved
 * ones, only when the result is written.
 */
#include "authoring/picture_import.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace authoring {
namespace {

constexpr int W = intro::picture_width;
constexpr int H = intro::picture_height;

// Oklab from 6-bit DAC components: a space in which equal distances look about equally
// different, so that clusters and nearest colours follow the eye rather than raw RGB.
struct Lab {
    float l, a, b;
};

// Undoes the sRGB curve, so that to_lab mixes amounts of light and not coded values; 0..63 becomes
// 0..1. The dark end is a straight line: 2 is 0.0317 of full scale, under the knee, and gives
// 0.0317 / 12.92 = 0.0025, while 3 (0.0476) already takes the power.
float linear(float c63) {
    const float c = c63 / 63.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Mixes linear light into three responses, takes their cube roots, and mixes those into a
// lightness and two colour axes. The rows for the two colour axes sum to about 0, so a grey lands
// near 0 on both, and white has a lightness of about 1.
Lab to_lab(float r63, float g63, float b63) {
    const float r = linear(r63), g = linear(g63), b = linear(b63);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The squared distance: it is only compared, so the root is not needed. NearestColour::find relies
// on this when it holds a squared lightness difference against it.
float dist(const Lab& x, const Lab& y) {
    const float dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

// The nearest of a set of colours: the one at the least distance, the lowest index of equals,
// as a search through every one would give. The colours are kept sorted by lightness, and the
// search goes out from the lightness of the query until the difference in lightness alone is
// further than the best found.
class NearestColour {
  public:
    // Keeps a reference to `colours`, which must outlive the finder and stay unchanged, since the
    // sorted order is worked out here once. order_ leads from a sorted position back to the index
    // in `colours`; lightness_ runs parallel to it for the binary search.
    explicit NearestColour(const std::vector<Lab>& colours)
        : colours_(colours), order_(colours.size()) {
        std::iota(order_.begin(), order_.end(), 0u);
        std::sort(order_.begin(), order_.end(),
                  [&](auto p, auto q) { return colours[p].l < colours[q].l; });
        lightness_.reserve(order_.size());
        for (auto i : order_) lightness_.push_back(colours[i].l);
    }
    // Returns an index into the colours as given, not into the sorted order. An empty set gives 0
    // too, so 0 by itself does not prove a match.
    std::uint32_t find(const Lab& x) const {
        std::uint32_t best = 0;
        float bd = 1e30f;
        auto consider = [&](std::size_t k) {
            const float dl = lightness_[k] - x.l;
            // The positions are sorted, so once the lightness gap alone is too large, those
            // further out in this direction are too far as well. An equal gap must not stop the
            // search: a colour at the same distance with a lower index still wins the tie.
            if (dl * dl > bd) return false;
            const std::uint32_t i = order_[k];
            const float d = dist(x, colours_[i]);
            if (d < bd || (d == bd && i < best)) bd = d, best = i;
            return true;
        };
        // The first colour no darker than the query. One walk goes up from here and the other down
        // from just below, so no colour is looked at twice, and the best of the first walk
        // shortens the second.
        const auto from = std::size_t(std::lower_bound(lightness_.begin(), lightness_.end(), x.l) -
                                      lightness_.begin());
        for (std::size_t k = from; k < order_.size() && consider(k); ++k) {
        }
        for (std::size_t k = from; k > 0 && consider(k - 1); --k) {
        }
        return best;
    }

  private:
    const std::vector<Lab>& colours_;
    std::vector<std::uint32_t> order_;
    std::vector<float> lightness_;
};

using Rgb6 = std::array<std::uint8_t, 3>;
// Packs the components into 18 bits, the size of the tables indexed by it: {1, 2, 3} gives 4096 +
// 128 + 3 = 4227. Components must be 0..63, or they would run into each other or past the table.
std::uint32_t key(const Rgb6& c) {
    return std::uint32_t(c[0]) << 12 | std::uint32_t(c[1]) << 6 | c[2];
}

// One dimension of a resample: each output sample averages the source over its footprint
// (an area average when shrinking, a linear blend when enlarging).
std::vector<float> resample_axis(const std::vector<float>& src, int count, int stride, int lines,
                                 int line_stride, double from, double length, int out_count,
                                 int out_stride, int out_line_stride) {
    // Strides count pixels of three floats, which lets one routine serve both axes: along rows the
    // sample stride is 1 and the line stride a row's length, along columns the two trade places.
    std::vector<float> out(std::size_t(lines) * std::size_t(out_count) * 3);
    const double scale = length / out_count;
    for (int o = 0; o < out_count; ++o) {
        std::vector<std::pair<int, double>> weights;
        // Shrinking: each source sample weighs as much as the footprint covers of it. At a scale
        // of 1.5, output 1 covers 1.5..3, which is half of sample 1 and the whole of sample 2.
        if (scale >= 1.0) {
            const double a = from + o * scale, z = a + scale;
            for (int i = int(std::floor(a)); i < int(std::ceil(z)); ++i) {
                const double w = std::min(z, double(i + 1)) - std::max(a, double(i));
                // Rounding can push the footprint a hair past the last sample; the clamp keeps the
                // index inside the source.
                if (w > 0) weights.push_back({std::clamp(i, 0, count - 1), w});
            }
        } else {
            // The halves line up the centres of the samples. At a scale of 0.5 from 0, output 0
            // falls at -0.25, between samples -1 and 0; both clamp to 0, so the edge is repeated
            // instead of fading.
            const double c = from + (o + 0.5) * scale - 0.5;
            const int i = int(std::floor(c));
            const double t = c - i;
            weights.push_back({std::clamp(i, 0, count - 1), 1 - t});
            weights.push_back({std::clamp(i + 1, 0, count - 1), t});
        }
        // Dividing by the real sum keeps an even area at its value, whatever rounding did to the
        // weights.
        double total = 0;
        for (auto& w : weights) total += w.second;
        for (int line = 0; line < lines; ++line) {
            for (int k = 0; k < 3; ++k) {
                double v = 0;
                for (auto& [i, w] : weights)
                    v += w * src[std::size_t(line * line_stride + i * stride) * 3 + std::size_t(k)];
                out[std::size_t(line * out_line_stride + o * out_stride) * 3 + std::size_t(k)] =
                    float(v / total);
            }
        }
    }
    return out;
}

// A group of histogram colours that becomes one palette entry unless it is split further. score
// and axis describe the colours at the time of scoring, so a change of the list calls for a new
// score.
struct Box {
    std::vector<std::uint32_t> colours;  // indices into the histogram
    double score = -1;  // spread on its widest axis times sqrt(weight); -1: too small to split
    int axis = 0;       // that axis
};

// The nearest entry of a palette for 6-bit colours, each found once.
class PaletteLookup {
  public:
    explicit PaletteLookup(const std::vector<Rgb6>& palette)
        : lab_(labs_of(palette)), finder_(lab_), cache_(std::size_t(1) << 18, none) {}
    // The finder refers to lab_: not to be copied.
    PaletteLookup(const PaletteLookup&) = delete;
    PaletteLookup& operator=(const PaletteLookup&) = delete;
    // A lookup fills the cache, so it changes the object; a colour met again costs a table read
    // instead of a search. The components must be 0..63, as key needs.
    std::uint32_t operator()(const Rgb6& c) {
        std::uint32_t& at = cache_[key(c)];
        if (at == none) at = finder_.find(to_lab(c[0], c[1], c[2]));
        return at;
    }

  private:
    static constexpr std::uint32_t none = UINT32_MAX;
    static std::vector<Lab> labs_of(const std::vector<Rgb6>& palette) {
        std::vector<Lab> v;
        for (const auto& c : palette) v.push_back(to_lab(c[0], c[1], c[2]));
        return v;
    }
    // Must stay ahead of finder_: members are built in the order of declaration, and the finder
    // reads lab_ as it is built.
    std::vector<Lab> lab_;
    NearestColour finder_;
    std::vector<std::uint32_t> cache_;
};

// Gives each inside pixel the position in `palette` of its nearest colour and leaves the others at
// 0. `screen` holds three components of 0..63 per pixel. `nearest` must have been built from the
// same palette, because the error is measured against palette[b], and positions are stored as
// bytes, so the palette may have at most 256 colours.
std::vector<std::uint8_t> remap_with(const std::vector<float>& screen,
                                     const std::vector<std::uint8_t>& inside,
                                     const std::vector<Rgb6>& palette, PaletteLookup& nearest,
                                     bool dither) {
    std::vector<std::uint8_t> out(std::size_t(W) * H, 0);
    // The dither is an error diffusion (Floyd-Steinberg's weights, serpentine order) held
    // back where it only adds noise: the error of a pixel's lightness is passed on at 0.8 and
    // that of its colour at 0.5 (passing on the whole makes grain of other hues and lightness,
    // which the eye sees more than the error it corrects); less of it still where the source
    // has local contrast (an edge or texture hides the error, and the error would spread
    // across the edge); none of a component that is off by less than half a DAC step.
    constexpr float lightness_share = 0.8f, colour_share = 0.5f, contrast_scale = 1.0f,
                    least_error = 0.5f;
    std::vector<float> damp(std::size_t(W) * H, 1.0f);
    if (dither) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const std::size_t i = std::size_t(y * W + x);
                float c = 0;  // the largest difference of a component to a 4-neighbour
                auto neighbour = [&](int dx, int dy) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || nx >= W || ny < 0 || ny >= H) return;
                    const std::size_t j = std::size_t(ny * W + nx);
                    for (int k = 0; k < 3; ++k)
                        c = std::max(c, std::abs(screen[i * 3 + std::size_t(k)] -
                                                 screen[j * 3 + std::size_t(k)]));
                };
                neighbour(1, 0), neighbour(-1, 0), neighbour(0, 1), neighbour(0, -1);
                const float r = c / contrast_scale;
                // A contrast of 1 DAC step halves the error passed on, and one of 3 leaves a tenth
                // of it.
                damp[i] = 1.0f / (1.0f + r * r);
            }
        }
    }
    // Error rows: this one and the next, with a pixel of margin each side.
    std::vector<float> err_now(std::size_t(W + 2) * 3, 0.0f), err_next(err_now.size(), 0.0f);
    for (int y = 0; y < H; ++y) {
        // Odd rows run from right to left. dir mirrors the spread with them, so the error still
        // goes to pixels not yet visited.
        const bool back = y & 1;
        for (int n = 0; n < W; ++n) {
            const int x = back ? W - 1 - n : n;
            const int dir = back ? -1 : 1;
            const std::size_t i = std::size_t(y * W + x);
            // Border pixels take no colour and pass nothing on; error that a neighbour spread into
            // them is dropped.
            if (!inside[i]) continue;
            float want[3];
            Rgb6 c{};
            for (int k = 0; k < 3; ++k) {
                // The clamp stops gathered error from asking for more than the DAC can show, and
                // keeps the rounded components within what key accepts.
                want[k] = std::clamp(screen[i * 3 + std::size_t(k)] +
                                         err_now[std::size_t(x + 1) * 3 + std::size_t(k)],
                                     0.0f, 63.0f);
                c[std::size_t(k)] = std::uint8_t(std::lround(want[k]));
            }
            const std::uint32_t b = nearest(c);
            out[i] = std::uint8_t(b);
            if (!dither) continue;
            float miss[3];
            // Measured from the unrounded value, so what rounding to 6 bits lost is part of the
            // miss.
            for (int k = 0; k < 3; ++k) miss[k] = want[k] - float(palette[b][std::size_t(k)]);
            // Splits the miss into a lightness part and the rest. A miss of 2 in all three
            // components is all grey, and 2 * 0.8 = 1.6 of it goes on before damping.
            const float grey = 0.299f * miss[0] + 0.587f * miss[1] + 0.114f * miss[2];
            for (int k = 0; k < 3; ++k) {
                if (std::abs(miss[k]) < least_error) continue;
                const float err =
                    ((miss[k] - grey) * colour_share + grey * lightness_share) * damp[i];
                auto spread = [&](std::vector<float>& row, int dx, float f) {
                    // The 1 added is the margin: stepping left from x = 0 lands in slot 0 and not
                    // before the row.
                    row[std::size_t(x + dx * dir + 1) * 3 + std::size_t(k)] += err * f;
                };
                // The weights add up to 16/16, so only the shares, the damping and the edges
                // decide how much error is lost.
                spread(err_now, 1, 7.0f / 16), spread(err_next, -1, 3.0f / 16),
                    spread(err_next, 0, 5.0f / 16), spread(err_next, 1, 1.0f / 16);
            }
        }
        std::swap(err_now, err_next);
        // The swapped-in row still holds old error, and spread adds to what is there, so it must
        // be cleared.
        std::fill(err_next.begin(), err_next.end(), 0.0f);
    }
    return out;
}

}  // namespace

// The lookup and its cache last for this one call. `screen` and `inside` must cover the full
// 320x200, as remap_with indexes them by screen position.
std::vector<std::uint8_t> remap_picture(const std::vector<float>& screen,
                                        const std::vector<std::uint8_t>& inside,
                                        const std::vector<std::array<std::uint8_t, 3>>& palette,
                                        bool dither) {
    PaletteLookup nearest(palette);
    return remap_with(screen, inside, palette, nearest, dither);
}

// The strict way in: nothing is converted but the palette's components, and an image of another
// kind or size is an error. Entries past the PNG's own palette stay black.
Result<intro::Picture> import_indexed_picture(const std::string& path,
                                              const files::Source& source) {
    auto image = read_png(path, source);
    if (!image) return image.error();
    const Image& im = image.value();
    if (!im.indexed) return Error{path, 0, 0, "the picture must be an indexed (palette) PNG"};
    if (im.width != W || im.height != H) {
        return Error{path, 0, 0,
                     "the picture must be 320x200, not " + std::to_string(im.width) + "x" +
                         std::to_string(im.height)};
    }
    intro::Picture p{};
    for (std::size_t i = 0; i < im.palette.size() && i < 256; ++i) {
        for (int c = 0; c < 3; ++c)
            p.palette[i * 3 + std::size_t(c)] = to_dac(im.palette[i][std::size_t(c)]);
    }
    // Checked before the copy, since such a pixel would otherwise take one of the zeroed entries
    // unnoticed. Pixel number 643 is reported as 3,2.
    for (std::size_t i = 0; i < im.pixels.size(); ++i) {
        if (im.pixels[i] >= im.palette.size()) {
            return Error{path, 0, 0,
                         "pixel " + std::to_string(i % 320) + "," + std::to_string(i / 320) +
                             " uses a colour past the palette"};
        }
    }
    std::memcpy(p.pixels.data(), im.pixels.data(), p.pixels.size());
    return p;
}

std::string PictureReport::summary() const {
    std::string s;
    if (exact) {
        s = "indexed 320x200 PNG taken exactly, " + std::to_string(colours_after) + " colours";
        if (!reserved_used.empty()) {
            s += "; it uses " + std::to_string(reserved_used.size()) + " reserved entr" +
                 (reserved_used.size() == 1 ? "y" : "ies") + " (first " +
                 std::to_string(reserved_used.front()) + ")";
        }
        return s;
    }
    s = std::to_string(source_width) + "x" + std::to_string(source_height);
    if (crop_width != source_width || crop_height != source_height) {
        s += ", cropped to " + std::to_string(crop_width) + "x" + std::to_string(crop_height) +
             " at " + std::to_string(crop_x) + "," + std::to_string(crop_y);
    }
    // The picture's size is the screen less the border on both sides: a pad_x of 40 leaves 240
    // columns.
    if (scaled)
        s += ", scaled to " + std::to_string(W - 2 * pad_x) + "x" + std::to_string(H - 2 * pad_y);
    if (pad_x || pad_y)
        s += ", black border " + std::to_string(pad_x) + "," + std::to_string(pad_y);
    s += "; " + std::to_string(colours_before) + " colours reduced to " +
         std::to_string(colours_after) + ", largest colour error " + std::to_string(largest_error) +
         " of 63";
    return s;
}

// Reserved entries are treated in two ways: an exact picture keeps its numbering and the reserved
// entries it uses are reported, while a reduced one is given free entries alone.
Result<ImportedPicture> convert_picture(const Image& im, const std::string& name,
                                        const PictureOptions& options) {
    ImportedPicture out{};
    PictureReport& rep = out.report;
    rep.source_width = im.width;
    rep.source_height = im.height;
    std::array<bool, 256> reserved = options.reserved;
    // Entry 0 is held back even if the caller did not ask, because the border is drawn with it and
    // needs it black.
    reserved[0] = true;

    if (im.indexed && im.width == W && im.height == H && im.palette.size() <= 256) {
        intro::Picture& p = out.picture;
        for (std::size_t i = 0; i < im.palette.size(); ++i)
            for (int c = 0; c < 3; ++c)
                p.palette[i * 3 + std::size_t(c)] = to_dac(im.palette[i][std::size_t(c)]);
        std::array<bool, 256> used{};
        for (std::size_t i = 0; i < im.pixels.size(); ++i) {
            if (im.pixels[i] >= im.palette.size()) {
                return Error{name, 0, 0,
                             "pixel " + std::to_string(i % W) + "," + std::to_string(i / W) +
                                 " uses a colour past the palette"};
            }
            used[im.pixels[i]] = true;
        }
        std::memcpy(p.pixels.data(), im.pixels.data(), p.pixels.size());
        rep.exact = true;
        rep.colours_before = rep.colours_after = int(std::count(used.begin(), used.end(), true));
        // Starts at 1: use of entry 0 is not reported.
        for (int e = 1; e < 256; ++e)
            if (used[std::size_t(e)] && options.reserved[std::size_t(e)])
                rep.reserved_used.push_back(e);
        rep.crop_width = W, rep.crop_height = H;
        return out;
    }

    // 40 million pixels (a 7700x5200 photograph) is plenty for a 320x200 screen, and keeps the
    // working copies within a few hundred megabytes.
    if (std::size_t(im.width) * std::size_t(im.height) > 40'000'000) {
        return Error{name, 0, 0,
                     "the picture is " + std::to_string(im.width) + "x" +
                         std::to_string(im.height) +
                         " pixels; scale it below 40 million pixels first"};
    }
    // The source in 8-bit RGB floats.
    std::vector<float> src(std::size_t(im.width) * std::size_t(im.height) * 3);
    for (std::size_t i = 0; i < std::size_t(im.width) * std::size_t(im.height); ++i) {
        for (int k = 0; k < 3; ++k) {
            src[i * 3 + std::size_t(k)] =
                im.indexed
                    ? (im.pixels[i] < im.palette.size() ? im.palette[im.pixels[i]][std::size_t(k)]
                                                        : 0)
                    : im.rgb[i * 3 + std::size_t(k)];
        }
    }

    // Fit: the part of the source taken, and the part of the screen it covers.
    double cx = 0, cy = 0, cw = im.width, ch = im.height;
    int ox = 0, oy = 0, ow = W, oh = H;
    const bool same_size = im.width == W && im.height == H;
    if (!same_size && options.fit != Fit::stretch) {
        const double shape = double(im.width) / im.height;
        // The 320x200 pixels fill a 4:3 screen and so are not square; shapes are compared with 4:3
        // and not with 320/200 = 1.6.
        const double screen = 4.0 / 3.0;
        if (options.fit == Fit::crop) {
            // A 1600x900 source (1.78) is wider than the screen: it keeps its height, cw becomes
            // 1200 and cx 200.
            if (shape > screen)
                cw = ch * screen, cx = (im.width - cw) / 2;
            else
                ch = cw / screen, cy = (im.height - ch) / 2;
        } else {
            // The same 1600x900 source gets 200 * 1.333 / 1.778 = 150 rows, with 25 black ones
            // above and below.
            if (shape > screen)
                oh = int(std::lround(H * screen / shape)), oy = (H - oh) / 2;
            else
                ow = int(std::lround(W * shape / screen)), ox = (W - ow) / 2;
            // A very thin source could round to 0 rows or columns, and resample_axis divides by
            // that count.
            ow = std::max(ow, 1), oh = std::max(oh, 1);
        }
    }
    rep.scaled = !same_size;
    // Rounded for the report; the resampling takes the exact values.
    rep.crop_x = int(std::lround(cx)), rep.crop_y = int(std::lround(cy));
    rep.crop_width = int(std::lround(cw)), rep.crop_height = int(std::lround(ch));
    rep.pad_x = ox, rep.pad_y = oy;

    std::vector<float> fitted;
    if (same_size) {
        fitted = src;
    } else {
        // First along the rows, giving ow columns at the source's height, then down the columns.
        // Rows are ow pixels long by the second pass, hence its strides.
        const auto across = resample_axis(src, im.width, 1, im.height, im.width, cx, cw, ow, 1, ow);
        fitted = resample_axis(across, im.height, ow, ow, 1, cy, ch, oh, ow, 1);
    }

    // Screen pixels at 8 bits (padding black), then at the DAC's 6 bits.
    std::vector<float> screen(std::size_t(W) * H * 3, 0.0f);
    std::vector<std::uint8_t> inside(std::size_t(W) * H, 0);
    std::vector<std::uint32_t> before;
    before.reserve(std::size_t(ow) * std::size_t(oh));
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            const std::size_t o = std::size_t((y + oy) * W + (x + ox));
            std::uint32_t k8 = 0;
            for (int k = 0; k < 3; ++k) {
                const float v =
                    std::clamp(fitted[std::size_t(y * ow + x) * 3 + std::size_t(k)], 0.0f, 255.0f);
                const auto v8 = std::uint8_t(std::lround(v));
                k8 = k8 << 8 | v8;
                // Scaled from the rounded 8-bit value, the one that is also counted: 255 becomes
                // 63 and 128 becomes 31.6. The fraction is kept for the dithering.
                screen[o * 3 + std::size_t(k)] = float(v8) * 63.0f / 255.0f;
            }
            before.push_back(k8);
            inside[o] = 1;
        }
    }
    std::sort(before.begin(), before.end());
    // Distinct 8-bit colours after fitting, so blends made by the resampling count too; unique
    // needs the sort before it.
    rep.colours_before = int(std::unique(before.begin(), before.end()) - before.begin());

    // Leads from a palette position to its real entry: with 0 and 1 reserved, position 0 is entry
    // 2.
    std::vector<int> free_entries;
    for (int e = 0; e < 256; ++e)
        if (!reserved[std::size_t(e)]) free_entries.push_back(e);
    if (free_entries.empty())
        return Error{name, 0, 0, "every palette entry is reserved; the picture has none left"};

    // Histogram of 6-bit colours, in the order they first appear; an 18-bit colour's entry in
    // it, or none.
    constexpr std::uint32_t none = UINT32_MAX;
    std::vector<std::uint32_t> hist_index(std::size_t(1) << 18, none);
    std::vector<Rgb6> colours;
    std::vector<double> weight;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (!inside[i]) continue;
        Rgb6 c{};
        for (int k = 0; k < 3; ++k)
            c[std::size_t(k)] = std::uint8_t(std::lround(screen[i * 3 + std::size_t(k)]));
        std::uint32_t& at = hist_index[key(c)];
        if (at == none)
            at = std::uint32_t(colours.size()), colours.push_back(c), weight.push_back(0);
        weight[at] += 1;
    }
    std::vector<Lab> labs;
    for (const auto& c : colours) labs.push_back(to_lab(c[0], c[1], c[2]));

    // Median cut in Oklab: split the box of widest spread at the weighted median, until there
    // are as many boxes as free entries (or every colour has its own).
    const std::size_t target = std::min(free_entries.size(), colours.size());
    // One box holds all the colours at first, and each split adds one. There is at least one
    // colour, since the fitted area is at least a pixel.
    std::vector<Box> boxes(1);
    boxes[0].colours.resize(colours.size());
    std::iota(boxes[0].colours.begin(), boxes[0].colours.end(), 0u);
    auto axis_value = [&](std::uint32_t c, int axis) {
        return axis == 0 ? labs[c].l : axis == 1 ? labs[c].a : labs[c].b;
    };
    // A box's score is worked out once, when it is made.
    auto score_box = [&](Box& box) {
        box.score = -1;
        // A box of one colour keeps -1, which the strict comparison in the search for the best box
        // passes over.
        if (box.colours.size() < 2) return;
        for (int axis = 0; axis < 3; ++axis) {
            float lo = 1e9f, hi = -1e9f;
            double w = 0;
            for (auto c : box.colours)
                lo = std::min(lo, axis_value(c, axis)), hi = std::max(hi, axis_value(c, axis)),
                w += weight[c];
            // The root tempers the pixel count: a box with 100 times the pixels counts 10 times as
            // much, so large even areas do not take all the entries.
            const double score = double(hi - lo) * std::sqrt(w);
            if (score > box.score) box.score = score, box.axis = axis;
        }
    };
    score_box(boxes[0]);
    while (boxes.size() < target) {
        int best = -1;
        double best_score = -1;
        for (std::size_t bi = 0; bi < boxes.size(); ++bi) {
            if (boxes[bi].score > best_score) best_score = boxes[bi].score, best = int(bi);
        }
        if (best < 0) break;
        const int best_axis = boxes[std::size_t(best)].axis;
        // A reference into boxes: it must not be used after the push_back below, which may move
        // the elements.
        auto& v = boxes[std::size_t(best)].colours;
        std::sort(v.begin(), v.end(), [&](auto p, auto q) {
            return axis_value(p, best_axis) < axis_value(q, best_axis);
        });
        double total = 0;
        for (auto c : v) total += weight[c];
        double run = 0;
        // The loop ends before the last colour, so both halves get at least one. Weights 5, 1, 1,
        // 1 cut after the first (5 >= 4); weights 1, 1, 1, 5 cut after the third.
        std::size_t cut = 1;
        for (std::size_t i = 0; i + 1 < v.size(); ++i) {
            run += weight[v[i]];
            cut = i + 1;
            if (run >= total / 2) break;
        }
        Box other;
        other.colours.assign(v.begin() + std::ptrdiff_t(cut), v.end());
        v.resize(cut);
        score_box(boxes[std::size_t(best)]);
        score_box(other);
        boxes.push_back(std::move(other));
    }

    // Palette: each box's weighted mean, then a few rounds of k-means to settle the clusters.
    std::vector<Rgb6> palette(boxes.size());
    std::vector<Lab> palette_lab(boxes.size());
    // Averages the DAC components, weighted by pixels, so the result is a palette value at once.
    // With no members it returns false and leaves out6 alone, which lets a cluster that lost all
    // its colours keep its entry.
    auto mean_of = [&](const std::vector<std::uint32_t>& members, Rgb6& out6) {
        double s[3] = {0, 0, 0}, w = 0;
        for (auto c : members) {
            for (int k = 0; k < 3; ++k) s[k] += colours[c][std::size_t(k)] * weight[c];
            w += weight[c];
        }
        if (w == 0) return false;
        for (int k = 0; k < 3; ++k) out6[std::size_t(k)] = std::uint8_t(std::lround(s[k] / w));
        return true;
    };
    for (std::size_t b = 0; b < boxes.size(); ++b) mean_of(boxes[b].colours, palette[b]);
    std::vector<std::uint32_t> assign(colours.size());
    // When each colour has a box of its own the means are the colours themselves, and the rounds
    // are skipped.
    for (int round = 0; round < 6 && colours.size() > target; ++round) {
        for (std::size_t b = 0; b < palette.size(); ++b)
            palette_lab[b] = to_lab(palette[b][0], palette[b][1], palette[b][2]);
        std::vector<std::vector<std::uint32_t>> members(palette.size());
        // Built anew in each round, as its sorted order belongs to the palette_lab of that round.
        const NearestColour finder(palette_lab);
        for (std::uint32_t c = 0; c < colours.size(); ++c)
            members[finder.find(labs[c])].push_back(c);
        for (std::size_t b = 0; b < palette.size(); ++b) mean_of(members[b], palette[b]);
    }
    // Made after the last round, because its cache would go on answering for an older palette.
    PaletteLookup nearest(palette);

    intro::Picture& p = out.picture;
    p.palette.fill(0);
    for (std::size_t b = 0; b < palette.size(); ++b)
        for (int k = 0; k < 3; ++k)
            p.palette[std::size_t(free_entries[b]) * 3 + std::size_t(k)] =
                palette[b][std::size_t(k)];
    // With an entry for each colour there is no palette error to spread.
    const bool dither = options.dither == Dither::floyd_steinberg && colours.size() > target;
    const auto indices = remap_with(screen, inside, palette, nearest, dither);
    std::vector<std::uint8_t> used(palette.size(), 0);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // `indices` is 0 here as well, but there 0 means palette position 0, a colour of the
        // picture; the border needs entry 0 itself.
        if (!inside[i]) {
            p.pixels[i] = 0;
            continue;
        }
        used[indices[i]] = 1;
        p.pixels[i] = std::uint8_t(free_entries[indices[i]]);
    }
    // The error of the palette itself: each source colour against its nearest entry (with
    // dithering, areas of a colour mix entries around it).
    for (const Rgb6& c : colours) {
        const Rgb6& q = palette[nearest(c)];
        for (int k = 0; k < 3; ++k)
            rep.largest_error = std::max(rep.largest_error,
                                         std::abs(int(c[std::size_t(k)]) - int(q[std::size_t(k)])));
    }
    // Counts the positions that some pixel took, not the size of the palette. A border adds entry
    // 0, which `used` does not cover.
    rep.colours_after =
        int(std::count(used.begin(), used.end(), std::uint8_t(1))) + (ox || oy ? 1 : 0);
    return out;
}

Result<ImportedPicture> import_picture(const std::string& path, const PictureOptions& options,
                                       const files::Source& source) {
    auto image = read_png(path, source);
    if (!image) return image.error();
    return convert_picture(image.value(), path, options);
}

}  // namespace authoring
