/*
 * Turns a presented frame into a picture in the caller's buffer. Both text renderers first resolve
 * the sixteen attribute colours, then share one template that draws the cells at N bytes a dot;
 * graphics looks each pixel up in a converted DAC. The frame's pointers are read directly, so
 * render before the next call into the PC.
 */
#include "machine/virtual/screen.hpp"

namespace vpc {

namespace {

// Each dot of the text screen as one of the sixteen attribute colours, N bytes each.
template <int N>
void draw_text(const Frame& frame, std::uint8_t* dots, const std::uint8_t (&colours)[16][N]) {
    // Sixteen refreshes on, sixteen off: index 15 shows the cursor, index 16 does not.
    const bool cursor_phase = (frame.index / 16) % 2 == 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const int cell = row * 80 + col;
            const std::uint8_t ch = frame.cells[cell * 2];
            const std::uint8_t attr = frame.cells[cell * 2 + 1];
            const std::uint8_t* fg = colours[attr & 0x0F];
            const std::uint8_t* bg = colours[attr >> 4];
            const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
            // A hidden cursor is FFFFh, which matches no cell from 0 to 1999.
            const bool cursor_here = cursor_phase && frame.cursor == cell;
            const std::uint8_t* glyph = frame.font + ch * 32;
            // Row 1, column 2 starts at dot 16 * 720 + 18 = 11538.
            std::uint8_t* out = dots + (row * 16 * text_pixels_wide + col * 9) * N;
            for (int y = 0; y < 16; ++y, out += text_pixels_wide * N) {
                // Nine dots with bit 8 leftmost; the shift leaves bit 0, the ninth, clear.
                unsigned bits = unsigned(glyph[y]) << 1;
                if (line_graphics && (bits & 0x02)) bits |= 0x01;
                // Set last, so the cursor covers the glyph in the foreground colour.
                if (cursor_here && (y == 13 || y == 14)) bits = 0x1FF;
                for (int x = 0; x < 9; ++x) {
                    const std::uint8_t* c = (bits & (0x100u >> x)) ? fg : bg;
                    for (int k = 0; k < N; ++k) out[x * N + k] = c[k];
                }
            }
        }
    }
}

}  // namespace

void render_text_rgb(const Frame& frame, std::uint8_t* rgb) {
    // The sixteen attribute colours once, not per dot.
    std::uint8_t colours[16][3];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* c = frame.dac + frame.attribute_map[i] * 3;
        for (int k = 0; k < 3; ++k) colours[i][k] = dac_to_8bit(c[k]);
    }
    draw_text(frame, rgb, colours);
}

// Never reads the DAC; fills 720 * 400 = 288000 bytes.
void render_text_entries(const Frame& frame, std::uint8_t* entries) {
    std::uint8_t colours[16][1];
    for (int i = 0; i < 16; ++i) colours[i][0] = frame.attribute_map[i];
    draw_text(frame, entries, colours);
}

void render_graphics_rgb(const Frame& frame, std::uint8_t* rgb) {
    std::uint8_t levels[768];
    // Converts 768 components once instead of three for each of 64000 pixels.
    for (int i = 0; i < 768; ++i) levels[i] = dac_to_8bit(frame.dac[i]);
    for (int i = 0; i < graphics_pixels_wide * graphics_pixels_high; ++i) {
        const std::uint8_t* c = levels + frame.pixels[i] * 3;
        rgb[i * 3 + 0] = c[0];
        rgb[i * 3 + 1] = c[1];
        rgb[i * 3 + 2] = c[2];
    }
}

}  // namespace vpc
