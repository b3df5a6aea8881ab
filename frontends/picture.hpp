// A refresh as 32-bit pixels, the picture every front end scales onto its screen: 0xAARRGGBB
// words (SDL's ARGB8888, which every renderer takes without a conversion; little-endian bytes
// B, G, R, A), or bytes R, G, B, A (a canvas's ImageData) for the web host. Graphics go through a
// 256-entry table made from the DAC once a refresh; text comes from the text renderer, optionally
// with each cell's blank ninth column dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frontends/refresh_key.hpp"
#include "machine/virtual/pc.hpp"

namespace frontends {

// Text with 8-dot cells: 80 x 8 dots.
inline constexpr int narrow_text_wide = 640;

class Picture {
  public:
    enum class Layout : std::uint8_t { argb_words, rgba_bytes };
    explicit Picture(Layout layout = Layout::argb_words) : layout_(layout) {}

    int wide = 0;
    int high = 0;
    std::vector<std::uint32_t> pixels;

    // Each row is made of `tiles` column tiles of `tile_wide` pixels. Bit t of dirty_tiles[y]
    // is set when tile t of row y looks different from the last drawn picture; every bit
    // after a change of size or a forget().
    static constexpr int tiles = 40;
    static constexpr std::uint64_t all_tiles = (std::uint64_t(1) << tiles) - 1;
    int tile_wide = 0;
    std::vector<std::uint64_t> dirty_tiles;
    bool row_dirty(int y) const { return dirty_tiles[std::size_t(y)] != 0; }

    // Gives false when the refresh shows exactly what the last one did. `narrow_text` drops
    // the ninth column of each text cell (for screens narrower than 720 dots).
    bool update(const vpc::Frame& f, bool narrow_text);
    // The next update() draws in full.
    void forget();

  private:
    bool draw_graphics(const vpc::Frame& f);
    void draw_text(const vpc::Frame& f, bool narrow);

    std::uint32_t pack(const std::uint8_t* rgb) const;

    Layout layout_;
    RefreshKey key_;  // what the picture was made from
    bool narrow_ = false;
    // The graphics picture in `pixels`, when it is one: its DAC entries, DAC and colours.
    bool graphics_drawn_ = false;
    std::vector<std::uint8_t> entries_;
    std::array<std::uint8_t, 768> dac_{};
    std::array<std::uint32_t, 256> colour_{};
    std::vector<std::uint32_t> previous_;
    std::vector<std::uint8_t> rgb_;
};

}  // namespace frontends
