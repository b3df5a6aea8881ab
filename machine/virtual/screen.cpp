#include "machine/virtual/screen.hpp"

namespace vpc {

void render_text_rgb(const Frame& frame, std::uint8_t* rgb) {
    const bool cursor_phase = (frame.index / 16) % 2 == 0;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const int cell = row * 80 + col;
            const std::uint8_t ch = frame.cells[cell * 2];
            const std::uint8_t attr = frame.cells[cell * 2 + 1];
            const std::uint8_t* fg = frame.dac + frame.attribute_map[attr & 0x0F] * 3;
            const std::uint8_t* bg = frame.dac + frame.attribute_map[attr >> 4] * 3;
            const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;
            const bool cursor_here = cursor_phase && frame.cursor == cell;
            for (int y = 0; y < 16; ++y) {
                std::uint16_t bits = std::uint16_t(frame.font[ch * 32 + y] << 1);
                if (line_graphics && (bits & 0x02)) bits |= 0x01;
                if (cursor_here && (y == 13 || y == 14)) bits = 0x1FF;
                std::uint8_t* out = rgb + ((row * 16 + y) * text_pixels_wide + col * 9) * 3;
                for (int x = 0; x < 9; ++x) {
                    const std::uint8_t* c = (bits & (0x100 >> x)) ? fg : bg;
                    out[x * 3 + 0] = dac_to_8bit(c[0]);
                    out[x * 3 + 1] = dac_to_8bit(c[1]);
                    out[x * 3 + 2] = dac_to_8bit(c[2]);
                }
            }
        }
    }
}

void render_graphics_rgb(const Frame& frame, std::uint8_t* rgb) {
    for (int i = 0; i < graphics_pixels_wide * graphics_pixels_high; ++i) {
        const std::uint8_t* c = frame.dac + frame.pixels[i] * 3;
        rgb[i * 3 + 0] = dac_to_8bit(c[0]);
        rgb[i * 3 + 1] = dac_to_8bit(c[1]);
        rgb[i * 3 + 2] = dac_to_8bit(c[2]);
    }
}

}  // namespace vpc
