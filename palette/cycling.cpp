#include "palette/cycling.hpp"

#include <cstdint>

#include "machine/profile.hpp"

namespace palette {
namespace {

// A slot number outside 0..15 names no slot: the step is ignored.
bool valid_slot(int slot) {
    return slot >= 0 && slot < intro::cycle_slot_count;
}

// One palette read with interrupts held off, so that no tick handler runs between the index
// write and the three data reads.
void read_entry(machine::Machine& m, std::uint8_t index, std::uint8_t* rgb) {
    m.disable_interrupts();
    m.read_palette_entry(index, rgb);
    m.enable_interrupts();
}

void write_entry(machine::Machine& m, std::uint8_t index, const std::uint8_t* rgb) {
    m.disable_interrupts();
    m.write_palette_entry(index, rgb);
    m.enable_interrupts();
}

// One read-and-write pair of a step: entry `from` to entry `to`, in one disabled stretch.
void move_entry(machine::Machine& m, std::uint8_t from, std::uint8_t to) {
    std::uint8_t rgb[3];
    m.disable_interrupts();
    m.read_palette_entry(from, rgb);
    m.write_palette_entry(to, rgb);
    m.enable_interrupts();
}

}  // namespace

void frame_tick(intro::Intro& in) {
    in.machine.wait_retrace();
    machine::profile::mark(machine::profile::Part::retrace_wait_1);
    intro::CycleSlots& c = in.data.cycle;
    for (int slot = 0; slot < intro::cycle_slot_count; ++slot) {
        if (c.mode[slot] == intro::cycle_off) continue;
        c.count[slot] = std::int8_t(std::uint8_t(c.count[slot]) + 1);
        // Signed comparison: speeds 0, 1 and 128..255 step on every call.
        if (c.count[slot] >= c.speed[slot]) {
            c.count[slot] = 0;
            if (c.mode[slot] == intro::cycle_down) {
                rotate_down(in, slot);
            } else {
                rotate_up(in, slot);
            }
        }
    }
    machine::profile::mark(machine::profile::Part::cycling);
}

// Entry numbers count modulo 256, so a range with first > last runs through 255 and on from
// 0. The end test follows each move, so first == last moves all 256 places once: the other
// 255 entries rotate among themselves and entry `first` gets its own colour back.
void rotate_down(intro::Intro& in, int slot) {
    if (!valid_slot(slot)) return;
    machine::Machine& m = in.machine;
    const std::uint8_t first = in.data.cycle.first[slot];
    const std::uint8_t last = in.data.cycle.last[slot];
    std::uint8_t held[3];
    read_entry(m, first, held);
    std::uint8_t i = first;
    do {
        ++i;
        move_entry(m, i, std::uint8_t(i - 1));
    } while (i != last);
    write_entry(m, last, held);
}

void rotate_up(intro::Intro& in, int slot) {
    if (!valid_slot(slot)) return;
    machine::Machine& m = in.machine;
    const std::uint8_t first = in.data.cycle.first[slot];
    const std::uint8_t last = in.data.cycle.last[slot];
    std::uint8_t held[3];
    read_entry(m, last, held);
    std::uint8_t i = last;
    do {
        --i;
        move_entry(m, i, std::uint8_t(i + 1));
    } while (i != first);
    write_entry(m, first, held);
}

}  // namespace palette
