// VGA registers and memory, apart from the DAC.
//
//   3C4h/3C5h  sequencer index/data: 1 clocking mode (bit 5 screen off), 2 map mask,
//              4 memory mode (bit 2 odd/even off, bit 3 chain 4)
//   3CEh/3CFh  graphics controller index/data: 4 read map select, 5 mode (bit 4 odd/even),
//              6 miscellaneous (bits 3-2 memory map: 01 A0000h 64K, 11 B8000h 32K)
//   3D4h/3D5h  CRT controller index/data: 0Ah/0Bh cursor shape, 0Eh/0Fh cursor location
//   3DAh       input status 1: bit 3 vertical retrace, bit 0 display disabled (computed)
//
// Memory is held the way the modes use it: a linear 64000-byte frame buffer for mode 13h,
// the text cells of planes 0 and 1 as character/attribute pairs, and plane 2 for the font.
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

enum class VideoMode : std::uint8_t { text = 0x03, graphics = 0x13 };

struct Vga {
    std::array<std::uint8_t, 8> seq{};
    std::uint8_t seq_index = 0;
    std::array<std::uint8_t, 9> gc{};
    std::uint8_t gc_index = 0;
    std::array<std::uint8_t, 0x19> crtc{};
    std::uint8_t crtc_index = 0;
    // Attribute controller palette registers: text attribute colour -> DAC entry.
    std::array<std::uint8_t, 16> attribute_map{};
    VideoMode mode = VideoMode::text;

    std::array<std::uint8_t, 65536> frame_buffer{};  // mode 13h, row-major, 320 wide
    std::array<std::uint8_t, 32768> text_cells{};    // B800h: character, attribute, ...
    std::array<std::uint8_t, 65536> plane2{};        // font: 32 bytes a glyph

    void write_3c4(std::uint8_t v) { seq_index = v & 0x07; }
    void write_3c5(std::uint8_t v) { seq[seq_index] = v; }
    std::uint8_t read_3c4() const { return seq_index; }
    std::uint8_t read_3c5() const { return seq[seq_index]; }
    void write_3ce(std::uint8_t v) { gc_index = v & 0x0F; }
    void write_3cf(std::uint8_t v) {
        if (gc_index < gc.size()) gc[gc_index] = v;
    }
    std::uint8_t read_3ce() const { return gc_index; }
    std::uint8_t read_3cf() const { return gc_index < gc.size() ? gc[gc_index] : 0xFF; }
    void write_3d4(std::uint8_t v) { crtc_index = v; }
    void write_3d5(std::uint8_t v) {
        if (crtc_index < crtc.size()) crtc[crtc_index] = v;
    }
    std::uint8_t read_3d5() const { return crtc_index < crtc.size() ? crtc[crtc_index] : 0xFF; }

    bool screen_blanked() const { return (seq[1] & 0x20) != 0; }
    std::uint8_t memory_map() const { return (gc[6] >> 2) & 0x03; }
    // Plane 2 alone, sequential: the access that font loading sets up.
    bool font_access() const {
        return mode == VideoMode::text && memory_map() == 1 && (seq[4] & 0x04) && seq[2] == 0x04;
    }
    std::uint16_t cursor_location() const { return std::uint16_t(crtc[0x0E] << 8 | crtc[0x0F]); }
    bool cursor_visible() const { return (crtc[0x0A] & 0x20) == 0; }

    // Register values that the BIOS mode set leaves.
    void set_mode_registers(VideoMode m);
};

}  // namespace vpc
