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
    const bool all = wide != old_wide || high != old_high || previous_.size() != pixels.size();
    dirty_rows.assign(std::size_t(high), all);
    if (!all) {
        for (int y = 0; y < high; ++y) {
            const std::size_t at = std::size_t(y) * std::size_t(wide);
            dirty_rows[std::size_t(y)] =
                std::memcmp(pixels.data() + at, previous_.data() + at, std::size_t(wide) * 4) != 0;
        }
    }
    return true;
}

void Picture::forget() {
    key_.forget();
    previous_.clear();
    graphics_drawn_ = false;
}

// Over the graphics picture drawn last, only the rows whose pixels or colours changed are
// made again; with the DAC unchanged, a row of the same DAC entries is not even looked at.
// Gives whether any row looks different.
bool Picture::draw_graphics(const vpc::Frame& f) {
    constexpr int w = vpc::graphics_pixels_wide, h = vpc::graphics_pixels_high;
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
    pixels.resize(std::size_t(w * h));
    entries_.resize(std::size_t(w * h));
    dirty_rows.assign(std::size_t(h), !over);
    bool any = !over;
    for (int y = 0; y < h; ++y) {
        const std::size_t at = std::size_t(y) * w;
        const std::uint8_t* src = f.pixels + at;
        if (same_dac && std::memcmp(src, entries_.data() + at, w) == 0) continue;
        std::uint32_t* out = pixels.data() + at;
        std::uint32_t differs = 0;
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = colour_[src[x]];
            differs |= c ^ out[x];
            out[x] = c;
        }
        std::memcpy(entries_.data() + at, src, w);
        if (differs) dirty_rows[std::size_t(y)] = any = true;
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
