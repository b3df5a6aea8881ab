// 8253/8254 PIT, channel 2 (the speaker's), and system port B.
//
//   42h       channel 2 counter: the count is loaded low byte, then high byte (access mode 3)
//   43h       control word: bits 7-6 channel, 5-4 access, 3-1 mode, 0 BCD
//   61h       system port B: bit 0 channel 2 gate, bit 1 speaker data; bits 2-3 kept;
//             bits 4-7 read 0
//
// Channel 0 (the BIOS tick) is fixed at a divisor of 65536 and lives in the board's clock.
#pragma once

#include <cstdint>

namespace vpc {

struct Pit {
    std::uint16_t divisor = 0;  // channel 2 count last loaded; 0 counts as 65536
    std::uint8_t mode = 3;
    std::uint8_t access = 3;
    bool low_written = false;  // lobyte/hibyte flip-flop
    std::uint8_t pending_low = 0;

    // Gives true when the write completed a new count for channel 2.
    bool write_42(std::uint8_t v) {
        if (access == 1) {  // low byte only
            divisor = v;
            return true;
        }
        if (access == 2) {  // high byte only
            divisor = std::uint16_t(v << 8);
            return true;
        }
        if (!low_written) {
            pending_low = v;
            low_written = true;
            return false;
        }
        divisor = std::uint16_t(pending_low | v << 8);
        low_written = false;
        return true;
    }
    void write_43(std::uint8_t v) {
        if ((v >> 6) != 2) return;  // only channel 2 is programmable here
        std::uint8_t a = (v >> 4) & 3;
        if (a == 0) return;  // counter latch: nothing latched for channel 2 reads
        access = a;
        mode = (v >> 1) & 7;
        low_written = false;
    }
};

struct SystemPortB {
    std::uint8_t value = 0;  // bits 0-3 as last written

    static constexpr std::uint8_t gate_bit = 0x01;
    static constexpr std::uint8_t data_bit = 0x02;

    bool sounding() const { return (value & 0x03) == 0x03; }
};

}  // namespace vpc
