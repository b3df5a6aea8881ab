// The Bus of the real DOS PC: the processor's own port instructions, memory through the
// zero-based FS segment of unreal mode, BIOS and DOS calls through the interrupt vector table.
// Built only for the DOS program (g++ -m16, freestanding); start.s sets up the machine state
// that it relies on.
#pragma once

#include <cstdint>

#include "machine/bus.hpp"

namespace machine::dos {

class DosBus final : public Bus {
  public:
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    void in_string(std::uint16_t port, std::uint8_t* dst, std::uint32_t n) override;
    void out_string(std::uint16_t port, const std::uint8_t* src, std::uint32_t n) override;
    std::uint8_t poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) override;
    void interrupt(std::uint8_t vector, Registers& registers) override;
    void disable_interrupts() override;
    void enable_interrupts() override;
    void halt() override;

    void read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) override;
    void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) override;
    void write_memory_strided(std::uint32_t linear, std::uint32_t stride, const std::uint8_t* src,
                              std::uint32_t src_stride, std::uint32_t count) override;
    // The real processor spends its own time; there is nothing to account for.
    void ram_work(std::uint32_t) override {}

    FarPtr program_address(const void* host) override;
    // One entry exists: the tick trampoline of start.s, which calls the last handler given.
    FarPtr native_entry(InterruptHandler handler, void* context) override;

  private:
    // poll() for the vertical retrace, which a tick handler cannot hide.
    std::uint8_t wait_retrace();
};

}  // namespace machine::dos
