// VGA DAC: 256 entries of three 6-bit components.
//
//   3C7h write  read index  <- v, write index <- v + 1
//   3C7h read   DAC state: 03h after a read index was set, 00h after a write index
//   3C8h write  write index <- v, read index <- v - 1
//   3C8h read   write index
//   3C9h write  component of the write entry; after blue the write index moves on
//   3C9h read   component of the read entry; after blue the read index moves on
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

// A DAC component (6 bits) as the 8-bit level the monitor shows for it, round(v x 255 / 63);
// the two high bits are not part of it.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return std::uint8_t(((v & 0x3F) * 255 + 31) / 63);
}
// An 8-bit level as the nearest DAC component, round(v x 63 / 255): the exact inverse of
// dac_to_8bit on 0..63.
constexpr std::uint8_t dac_from_8bit(std::uint8_t v) {
    return std::uint8_t((v * 63 + 127) / 255);
}

struct Dac {
    std::array<std::uint8_t, 768> rgb{};
    std::uint8_t read_index = 0;
    std::uint8_t write_index = 0;
    std::uint8_t read_component = 0;  // 0 red, 1 green, 2 blue
    std::uint8_t write_component = 0;
    std::uint8_t latch[3] = {};  // a written entry reaches the table after its blue
    bool reading = false;

    void write_3c7(std::uint8_t v) {
        read_index = v;
        write_index = std::uint8_t(v + 1);
        read_component = write_component = 0;
        reading = true;
    }
    void write_3c8(std::uint8_t v) {
        write_index = v;
        read_index = std::uint8_t(v - 1);
        read_component = write_component = 0;
        reading = false;
    }
    std::uint8_t read_3c7() const { return reading ? 0x03 : 0x00; }
    std::uint8_t read_3c8() const { return write_index; }

    // The DAC keeps six bits per component; higher bits of a written byte are lost.
    void write_3c9(std::uint8_t v) {
        latch[write_component] = v & 0x3F;
        if (++write_component == 3) {
            for (int i = 0; i < 3; ++i) rgb[write_index * 3 + i] = latch[i];
            write_component = 0;
            ++write_index;
        }
    }
    std::uint8_t read_3c9() {
        std::uint8_t v = rgb[read_index * 3 + read_component];
        if (++read_component == 3) {
            read_component = 0;
            ++read_index;
        }
        return v;
    }
};

}  // namespace vpc
