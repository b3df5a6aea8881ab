#include "frontends/picture.hpp"

#include <array>
#include <cstring>

#include "machine/virtual/screen.hpp"

namespace frontends {

std::uint32_t Picture::pack(const std::uint8_t* rgb) const {
    if (layout_ == Layout::rgba_bytes) {
        // Little-endian words: the first byte is the lowest.
        return 0xFF000000u | std::uint32_t(rgb[2]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[0];
    }
    return 0xFF000000u | std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
}

namespace {

static_assert(vpc::graphics_pixels_wide % Picture::tiles == 0 &&
              vpc::text_pixels_wide % Picture::tiles == 0 &&
              narrow_text_wide % Picture::tiles == 0);

// The tiles of a row of `wide` pixels in which `now` and `before` differ.
std::uint64_t tiles_differing(const std::uint32_t* now, const std::uint32_t* before, int wide) {
    if (std::memcmp(now, before, std::size_t(wide) * 4) == 0) return 0;
    const int tile = wide / Picture::tiles;
    std::uint64_t mask = 0;
    for (int t = 0; t < Picture::tiles; ++t) {
        const std::size_t at = std::size_t(t) * std::size_t(tile);
        if (std::memcmp(now + at, before + at, std::size_t(tile) * 4) != 0)
            mask |= std::uint64_t(1) << t;
    }
    return mask;
}

}  // namespace

bool Picture::update(const vpc::Frame& f, bool narrow_text) {
    // A graphics refresh is compared row by row as it is drawn.
    if (f.kind == vpc::Frame::Kind::graphics) {
        key_.forget();
        return draw_graphics(f);
    }
    const bool narrow_changed = narrow_text != narrow_;
    narrow_ = narrow_text;
    if (!key_.changed(f) && !narrow_changed && !graphics_drawn_) return false;
    graphics_drawn_ = false;
    const int old_wide = wide;
    const int old_high = high;
    pixels.swap(previous_);
    if (f.kind == vpc::Frame::Kind::text) {
        draw_text(f, narrow_text);
    } else {
        wide = high = 0;
        pixels.clear();
    }
    tile_wide = wide / tiles;
    const bool all = wide != old_wide || high != old_high || previous_.size() != pixels.size();
    dirty_tiles.assign(std::size_t(high), all ? all_tiles : 0);
    if (!all) {
        for (int y = 0; y < high; ++y) {
            const std::size_t at = std::size_t(y) * std::size_t(wide);
            dirty_tiles[std::size_t(y)] =
                tiles_differing(pixels.data() + at, previous_.data() + at, wide);
        }
    }
    return true;
}

void Picture::forget() {
    key_.forget();
    previous_.clear();
    graphics_drawn_ = false;
}

// Over the graphics picture drawn last, only the tiles whose pixels or colours changed are
// made again; with the DAC unchanged, a tile of the same DAC entries is not even looked at.
// Gives whether any tile looks different.
bool Picture::draw_graphics(const vpc::Frame& f) {
    constexpr int w = vpc::graphics_pixels_wide, h = vpc::graphics_pixels_high;
    constexpr int tile = w / tiles;
    static_assert(tile == sizeof(std::uint64_t), "a tile's entries are compared as one word");
    const bool over = graphics_drawn_ && wide == w && high == h;
    const bool same_dac = over && std::memcmp(dac_.data(), f.dac, dac_.size()) == 0;
    if (!same_dac) {
        for (int i = 0; i < 256; ++i) {
            const std::uint8_t c[3] = {vpc::dac_to_8bit(f.dac[i * 3]),
                                       vpc::dac_to_8bit(f.dac[i * 3 + 1]),
                                       vpc::dac_to_8bit(f.dac[i * 3 + 2])};
            colour_[std::size_t(i)] = pack(c);
        }
        std::memcpy(dac_.data(), f.dac, dac_.size());
    }
    wide = w;
    high = h;
    tile_wide = tile;
    pixels.resize(std::size_t(w * h));
    entries_.resize(std::size_t(w * h));
    dirty_tiles.assign(std::size_t(h), over ? 0 : all_tiles);
    bool any = !over;
    for (int y = 0; y < h; ++y) {
        const std::size_t row = std::size_t(y) * w;
        const std::uint8_t* src = f.pixels + row;
        std::uint8_t* entries = entries_.data() + row;
        // The tiles to make again: those of other entries, or all when the colours changed.
        std::uint64_t look = all_tiles;
        if (same_dac) {
            if (std::memcmp(src, entries, w) == 0) continue;
            look = 0;
            for (int t = 0; t < tiles; ++t) {
                std::uint64_t a = 0;
                std::uint64_t b = 0;
                std::memcpy(&a, src + t * tile, tile);
                std::memcpy(&b, entries + t * tile, tile);
                if (a != b) look |= std::uint64_t(1) << t;
            }
        }
        std::uint64_t differ = 0;
        for (int t = 0; t < tiles; ++t) {
            if (!(look >> t & 1)) continue;
            std::uint32_t* out = pixels.data() + row + t * tile;
            const std::uint8_t* in = src + t * tile;
            std::uint32_t differs = 0;
            for (int x = 0; x < tile; ++x) {
                const std::uint32_t c = colour_[in[x]];
                differs |= c ^ out[x];
                out[x] = c;
            }
            if (differs) differ |= std::uint64_t(1) << t;
        }
        std::memcpy(entries, src, w);
        if (over) dirty_tiles[std::size_t(y)] = differ;
        if (differ) any = true;
    }
    graphics_drawn_ = true;
    return any;
}

void Picture::draw_text(const vpc::Frame& f, bool narrow) {
    rgb_.resize(std::size_t(vpc::text_pixels_wide * vpc::text_pixels_high * 3));
    vpc::render_text_rgb(f, rgb_.data());
    // Narrower than 720 dots, nearest-neighbour scaling would drop a column from the
    // middle of some glyphs; dropping each cell's ninth column instead keeps the glyphs
    // whole (it is blank but for the line-drawing codes).
    const int dots = narrow ? 8 : 9;
    wide = narrow ? narrow_text_wide : vpc::text_pixels_wide;
    high = vpc::text_pixels_high;
    pixels.resize(std::size_t(wide * high));
    std::uint32_t* out = pixels.data();
    for (int y = 0; y < high; ++y) {
        const std::uint8_t* row = rgb_.data() + std::size_t(y) * vpc::text_pixels_wide * 3;
        for (int cell = 0; cell < 80; ++cell) {
            for (int x = 0; x < dots; ++x) *out++ = pack(row + (cell * 9 + x) * 3);
        }
    }
}

}  // namespace frontends
