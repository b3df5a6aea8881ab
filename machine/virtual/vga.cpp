#include "machine/virtual/vga.hpp"

namespace vpc {

void Vga::set_mode_registers(VideoMode m) {
    mode = m;
    seq = {};
    gc = {};
    crtc = {};
    if (m == VideoMode::text) {
        seq[1] = 0x00;  // 9-dot characters
        seq[2] = 0x03;
        seq[3] = 0x00;
        seq[4] = 0x02;
        gc[5] = 0x10;
        gc[6] = 0x0E;
        gc[7] = 0x00;
        gc[8] = 0xFF;
        crtc[0x09] = 0x4F;  // 16 scan lines a character row
        crtc[0x0A] = 0x0D;  // cursor on scan lines 13..14
        crtc[0x0B] = 0x0E;
        // The EGA-compatible colours: attribute colour i -> DAC entry.
        static constexpr std::uint8_t text_attributes[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                                             0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                                             0x3C, 0x3D, 0x3E, 0x3F};
        for (int i = 0; i < 16; ++i) attribute_map[i] = text_attributes[i];
    } else {
        seq[1] = 0x01;
        seq[2] = 0x0F;
        seq[4] = 0x0E;  // chain 4
        gc[5] = 0x40;
        gc[6] = 0x05;
        gc[7] = 0x0F;
        gc[8] = 0xFF;
        crtc[0x0A] = 0x20;  // no cursor
        for (int i = 0; i < 16; ++i) attribute_map[i] = std::uint8_t(i);
    }
    seq_index = gc_index = crtc_index = 0;
}

}  // namespace vpc
