// What each machine operation costs on the virtual clock: a period PC with a VGA card on the
// ISA bus. The figures are documented in docs/cost-model.md; tests pin their consequences.
#pragma once

#include "machine/virtual/timing.hpp"

namespace vpc::cost {

inline constexpr Nanos port_read = 1000;        // IN from an ISA device
inline constexpr Nanos port_write = 750;        // OUT to an ISA device
inline constexpr Nanos video_byte = 500;        // one byte read or written in video memory
inline constexpr Nanos ram_byte = 30;           // one byte of a block move in RAM
inline constexpr Nanos bios_call = 5000;        // INT 10h, 16h entry, work and return
inline constexpr Nanos dos_call = 10000;        // INT 21h
inline constexpr Nanos mode_set = 8000000;      // INT 10h function 00h: registers, clear, font
inline constexpr Nanos timer_interrupt = 8000;  // IRQ 0: INT 08h, tick count, INT 1Ch, EOI
inline constexpr Nanos flag_change = 10;        // CLI or STI

}  // namespace vpc::cost
