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
    const bool narrow_changed = narrow_text != narrow_;
    narrow_ = narrow_text;
    if (!key_.changed(f) && !narrow_changed) return false;
    const int old_wide = wide;
    const int old_high = high;
    pixels.swap(previous_);
    if (f.kind == vpc::Frame::Kind::graphics) {
        draw_graphics(f);
    } else if (f.kind == vpc::Frame::Kind::text) {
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
}

void Picture::draw_graphics(const vpc::Frame& f) {
    std::array<std::uint32_t, 256> colour{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t c[3] = {vpc::dac_to_8bit(f.dac[i * 3]),
                                   vpc::dac_to_8bit(f.dac[i * 3 + 1]),
                                   vpc::dac_to_8bit(f.dac[i * 3 + 2])};
        colour[std::size_t(i)] = pack(c);
    }
    wide = vpc::graphics_pixels_wide;
    high = vpc::graphics_pixels_high;
    pixels.resize(std::size_t(wide * high));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = colour[f.pixels[i]];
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
