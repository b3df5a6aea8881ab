/*
 * Drives the display adapter, timer, speaker, keyboard and DOS through the one Bus it is given.
 * Register indexes, the palette position and the font or text access mode live in the hardware, so
 * an interrupt handler must not touch the same registers between an index write and its data. The
 * only value kept here besides the Bus is the tick vector, which hook_tick saves and unhook_tick
 * puts back.
 */
#include "machine/machine.hpp"

#include <cstring>

namespace machine {
namespace {

// Ports.
constexpr std::uint16_t seq_index = 0x3C4, seq_data = 0x3C5;
constexpr std::uint16_t dac_read_index = 0x3C7, dac_write_index = 0x3C8, dac_data = 0x3C9;
constexpr std::uint16_t gc_index = 0x3CE;
constexpr std::uint16_t input_status = 0x3DA;
constexpr std::uint16_t pit_channel2 = 0x42, pit_control = 0x43;
constexpr std::uint16_t system_port_b = 0x61;

constexpr std::uint8_t retrace_bit = 0x08;
constexpr std::uint8_t screen_off_bit = 0x20;   // sequencer register 1, clocking mode
constexpr std::uint8_t speaker_bits = 0x03;     // port 61h: channel 2 gate, speaker data
constexpr std::uint8_t channel2_square = 0xB6;  // channel 2, lobyte/hibyte, mode 3, binary
constexpr std::uint8_t tick_vector = 0x1C;

// An index/data register pair: the index goes to port and the value to port + 1.
struct IndexedWrite {
    std::uint16_t port;
    std::uint8_t index;
    std::uint8_t value;
};

// Font access: plane 2 for reads and writes, sequential addressing, memory at A000h.
constexpr IndexedWrite to_font_access[] = {
    {seq_index, 2, 0x04}, {seq_index, 4, 0x07}, {gc_index, 5, 0x00},
    {gc_index, 6, 0x04},  {gc_index, 4, 0x02},
};
// Back to text: planes 0 and 1, odd/even addressing, memory at B800h.
constexpr IndexedWrite to_text_access[] = {
    {seq_index, 2, 0x03}, {seq_index, 4, 0x03}, {gc_index, 5, 0x10},
    {gc_index, 6, 0x0E},  {gc_index, 4, 0x00},
};

void switch_access(Bus& bus, const IndexedWrite (&writes)[5]) {
    for (const IndexedWrite& w : writes) {
        bus.out(w.port, w.index);
        bus.out(std::uint16_t(w.port + 1), w.value);
    }
}

}  // namespace

void Machine::set_video_mode(std::uint8_t mode) {
    Registers r;
    r.ax = mode;  // AH = 00h, AL = mode
    bus_.interrupt(0x10, r);
}

// Takes three bytes a colour, red, green and blue; the DAC moves on to the next entry by itself
// after each third byte. A count of 0 or less sets only the index.
void Machine::set_palette_range(std::uint8_t first, int count, const std::uint8_t* rgb) {
    bus_.out(dac_write_index, first);
    if (count > 0) bus_.out_string(dac_data, rgb, std::uint32_t(3 * count));
}

void Machine::read_palette(std::uint8_t* buffer) {
    bus_.out(dac_read_index, 0);
    bus_.in_string(dac_data, buffer, 768);
}

void Machine::read_palette_entry(std::uint8_t index, std::uint8_t* rgb) {
    bus_.out(dac_read_index, index);
    bus_.in_string(dac_data, rgb, 3);
}

void Machine::write_palette_entry(std::uint8_t index, const std::uint8_t* rgb) {
    bus_.out(dac_write_index, index);
    bus_.out_string(dac_data, rgb, 3);
}

// A retrace that is already on satisfies the wait: callers rely on this to run two steps in
// one retrace.
void Machine::wait_retrace() {
    bus_.poll(input_status, retrace_bit, retrace_bit);
}

// Changes the one bit and writes the others back as read; display memory keeps its contents while
// the screen is off.
void Machine::screen_off() {
    bus_.out(seq_index, 1);
    bus_.out(seq_data, std::uint8_t(bus_.in(seq_data) | screen_off_bit));
}

void Machine::screen_on() {
    bus_.out(seq_index, 1);
    bus_.out(seq_data, std::uint8_t(bus_.in(seq_data) & ~screen_off_bit));
}

// Between the two switches the text screen is not mapped at B800h, so nothing may write text until
// the second one is done. The buffer must hold font_plane_size bytes.
void Machine::read_font_plane(std::uint8_t* buffer) {
    switch_access(bus_, to_font_access);
    bus_.read_memory(font_plane_address, buffer, font_plane_size);
    switch_access(bus_, to_text_access);
}

void Machine::write_font_plane(const std::uint8_t* buffer) {
    switch_access(bus_, to_font_access);
    bus_.write_memory(font_plane_address, buffer, font_plane_size);
    switch_access(bus_, to_text_access);
}

// The selector goes in BH, and the BIOS returns the font's address in ES:BP.
FarPtr Machine::rom_font(std::uint8_t selector) {
    Registers r;
    r.ax = 0x1130;
    r.bx = std::uint16_t(selector << 8);
    bus_.interrupt(0x10, r);
    return far_ptr(r.es, r.bp);
}

// Interrupts are off so that a tick cannot change the count partway through its four bytes. They
// are on afterwards whatever they were before, so this does not belong in a tick handler.
std::uint32_t Machine::read_ticks() {
    std::uint8_t bytes[4];
    bus_.disable_interrupts();
    bus_.read_memory(tick_count_address, bytes, 4);
    bus_.enable_interrupts();
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// Counts changes of the tick count; the processor halts between them, as the tick interrupt
// is the only thing that can change it.
void Machine::delay_hundredths(std::uint16_t hundredths) {
    // For 100 hundredths this is (100 + 6) * 182 / 1000 = 19 changes; 0 still waits for one.
    std::uint32_t remaining = delay_ticks(hundredths);
    std::uint32_t last = read_ticks();
    while (remaining > 0) {
        bus_.halt();
        std::uint32_t now = read_ticks();
        // Other interrupts, such as a key press, also end the halt, so only a changed count is
        // taken as a tick. Testing for inequality also copes with the count going back to 0 at
        // midnight.
        if (now != last) {
            last = now;
            --remaining;
        }
    }
}

void Machine::speaker_on() {
    bus_.out(system_port_b, std::uint8_t(bus_.in(system_port_b) | speaker_bits));
}

void Machine::speaker_off() {
    bus_.out(system_port_b, std::uint8_t(bus_.in(system_port_b) & ~speaker_bits));
}

// The low byte goes first, as the control byte demands: 440 Hz gives 1193180 / 440 = 2711, sent as
// 97h, then 0Ah. The tone is heard only while speaker_on has the gate open.
void Machine::set_tone(std::uint16_t hz) {
    std::uint16_t divisor = tone_divisor(hz);
    bus_.out(pit_control, channel2_square);
    bus_.out(pit_channel2, std::uint8_t(divisor));
    bus_.out(pit_channel2, std::uint8_t(divisor >> 8));
}

// Saves the old vector before installing the new one. A second call without unhook_tick between
// them would save the program's own entry and lose the original.
void Machine::hook_tick(InterruptHandler handler, void* context) {
    Registers r;
    r.ax = 0x3500 | tick_vector;
    bus_.interrupt(0x21, r);
    held_tick_vector_ = far_ptr(r.es, r.bx);
    FarPtr entry = bus_.native_entry(handler, context);
    r.ax = 0x2500 | tick_vector;
    r.ds = std::uint16_t(entry >> 16);
    r.dx = std::uint16_t(entry);
    bus_.interrupt(0x21, r);
}

// Needs an earlier hook_tick, and must come before terminate: DOS does not restore this vector,
// which would go on pointing into freed memory.
void Machine::unhook_tick() {
    Registers r;
    r.ax = 0x2500 | tick_vector;
    r.ds = std::uint16_t(held_tick_vector_ >> 16);
    r.dx = std::uint16_t(held_tick_vector_);
    bus_.interrupt(0x21, r);
}

// Only looks: the key stays in the BIOS buffer until read_key takes it.
bool Machine::key_ready() {
    Registers r;
    r.ax = 0x0100;
    bus_.interrupt(0x16, r);
    return !r.zero_flag;  // the BIOS clears the zero flag when a key is waiting
}

// Waits if no key is there; gives the scan code in the high byte and the character in the low
// byte.
std::uint16_t Machine::read_key() {
    Registers r;
    r.ax = 0x0000;
    bus_.interrupt(0x16, r);
    return r.ax;
}

void Machine::write_char(std::uint8_t character) {
    Registers r;
    r.ax = 0x0200;
    r.dx = character;
    bus_.interrupt(0x21, r);
}

void Machine::terminate(std::uint8_t code) {
    Registers r;
    r.ax = std::uint16_t(0x4C00 | code);
    bus_.interrupt(0x21, r);
}

}  // namespace machine
