// The BIOS keyboard buffer: 16 words (ASCII in the low byte, scan code in the high byte),
// of which 15 can hold keys, as at 0040:001Eh. A key typed into a full buffer is lost.
#pragma once

#include <array>
#include <cstdint>

namespace vpc {

struct KeyBuffer {
    std::array<std::uint16_t, 16> slots{};
    std::uint8_t head = 0;
    std::uint8_t tail = 0;

    bool empty() const { return head == tail; }
    int size() const { return (tail - head + 16) % 16; }
    bool push(std::uint16_t key) {
        std::uint8_t next = std::uint8_t((tail + 1) % 16);
        if (next == head) return false;
        slots[tail] = key;
        tail = next;
        return true;
    }
    std::uint16_t peek() const { return slots[head]; }
    std::uint16_t pop() {
        std::uint16_t k = slots[head];
        head = std::uint8_t((head + 1) % 16);
        return k;
    }
};

}  // namespace vpc
