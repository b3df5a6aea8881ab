// The machine services that the intro calls: display adapter, BIOS timer, PIT and speaker,
// keyboard and DOS. Each is written as the DOS program does it, in port accesses, memory
// accesses and BIOS or DOS calls on a Bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "machine/bus.hpp"

namespace machine {

inline constexpr std::uint8_t mode_graphics = 0x13;  // 320x200, 256 colours
inline constexpr std::uint8_t mode_text = 0x03;      // 80x25 colour text

inline constexpr std::uint32_t frame_buffer_address = 0xA0000;
inline constexpr std::uint32_t text_screen_address = 0xB8000;
inline constexpr std::uint32_t font_plane_address = 0xA0000;
inline constexpr std::uint32_t tick_count_address = 0x0046C;
inline constexpr std::uint32_t pit_input_hz = 1193180;  // the figure the tone divisor uses
inline constexpr std::size_t font_plane_size = 8192;

class Machine {
  public:
    explicit Machine(Bus& bus) : bus_(bus) {}

    // Display adapter.
    void set_video_mode(std::uint8_t mode);
    void set_palette_range(std::uint8_t first, int count, const std::uint8_t* rgb);
    void read_palette(std::uint8_t* buffer);
    void read_palette_entry(std::uint8_t index, std::uint8_t* rgb);
    void write_palette_entry(std::uint8_t index, const std::uint8_t* rgb);
    void wait_retrace();
    void screen_off();
    void screen_on();
    void read_font_plane(std::uint8_t* buffer);
    void write_font_plane(const std::uint8_t* buffer);
    FarPtr rom_font(std::uint8_t selector);

    // Timer tick, speaker, keyboard and DOS.
    std::uint32_t read_ticks();
    void delay_hundredths(std::uint16_t hundredths);
    void speaker_on();
    void speaker_off();
    void set_tone(std::uint16_t hz);
    void hook_tick(InterruptHandler handler, void* context);
    void unhook_tick();
    bool key_ready();
    std::uint16_t read_key();
    void write_char(std::uint8_t character);
    void terminate(std::uint8_t code);

    // Memory: the frame buffer, the text screen and any far pointer.
    void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) {
        bus_.write_memory(linear, src, n);
    }
    void write_memory_strided(std::uint32_t linear, std::uint32_t stride, const std::uint8_t* src,
                              std::uint32_t src_stride, std::uint32_t count) {
        bus_.write_memory_strided(linear, stride, src, src_stride, count);
    }
    void read_far(FarPtr p, std::uint8_t* dst, std::uint32_t n) {
        bus_.read_memory(linear_address(p), dst, n);
    }
    FarPtr program_address(const void* p) { return bus_.program_address(p); }
    // A block move within the program's memory, with its time on the machine.
    void block_move(void* dst, const void* src, std::size_t n) {
        std::memmove(dst, src, n);
        bus_.ram_work(std::uint32_t(n));
    }
    // The time of `bytes` bytes of work on the program's memory done by hand.
    void ram_work(std::uint32_t bytes) { bus_.ram_work(bytes); }

    void disable_interrupts() { bus_.disable_interrupts(); }
    void enable_interrupts() { bus_.enable_interrupts(); }

    Bus& bus() { return bus_; }

  private:
    Bus& bus_;
    FarPtr held_tick_vector_ = 0;
};

// Tick-count changes that delay_hundredths waits for.
constexpr std::uint32_t delay_ticks(std::uint16_t hundredths) {
    std::uint32_t h = std::uint32_t(hundredths) + 6;
    if (h > 65535) h = 65535;
    std::uint32_t ticks = h * 182 / 1000;
    return ticks < 1 ? 1 : ticks;
}

constexpr std::uint16_t tone_divisor(std::uint16_t hz) {
    return std::uint16_t(pit_input_hz / (hz == 0 ? 1u : hz));
}

}  // namespace machine
