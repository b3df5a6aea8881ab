// The hardware as the intro's machine services see it: I/O ports, real-mode memory, software
// interrupts into the BIOS and DOS, and the processor's interrupt flag. The virtual PC
// implements it; a real DOS build would implement it with the processor's own instructions.
#pragma once

#include <cstdint>

namespace machine {

// A real-mode far pointer, segment in the high word, as DOS and the BIOS hand them out.
using FarPtr = std::uint32_t;

constexpr FarPtr far_ptr(std::uint16_t segment, std::uint16_t offset) {
    return FarPtr(segment) << 16 | offset;
}
constexpr std::uint32_t linear_address(FarPtr p) {
    return (p >> 16) * 16u + (p & 0xFFFFu);
}

// The general registers that a software interrupt takes and gives back.
struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
    bool zero_flag = false;

    std::uint8_t ah() const { return std::uint8_t(ax >> 8); }
    std::uint8_t al() const { return std::uint8_t(ax); }
    std::uint8_t bh() const { return std::uint8_t(bx >> 8); }
    std::uint8_t dl() const { return std::uint8_t(dx); }
    void set_ah(std::uint8_t v) { ax = std::uint16_t((ax & 0x00FF) | v << 8); }
    void set_al(std::uint8_t v) { ax = std::uint16_t((ax & 0xFF00) | v); }
};

// An interrupt handler written in the host language; it is called with interrupts disabled.
using InterruptHandler = void (*)(void* context);

class Bus {
  public:
    virtual ~Bus() = default;

    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    // REP INSB / REP OUTSB: `n` reads or writes of one port, in order. The same as that many
    // calls of in() or out(); a bus may do them in one go.
    virtual void in_string(std::uint16_t port, std::uint8_t* dst, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) dst[i] = in(port);
    }
    virtual void out_string(std::uint16_t port, const std::uint8_t* src, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) out(port, src[i]);
    }
    // A loop that reads `port` until (value & mask) == expected; gives the last value read.
    virtual std::uint8_t poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) = 0;
    // INT n with the given registers, which the service updates.
    virtual void interrupt(std::uint8_t vector, Registers& registers) = 0;
    virtual void disable_interrupts() = 0;  // CLI
    virtual void enable_interrupts() = 0;   // STI
    virtual void halt() = 0;                // HLT: wait for the next hardware interrupt

    // Real-mode memory by linear address. Unmapped bytes read FFh and ignore writes.
    virtual void read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) = 0;
    virtual void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) = 0;
    // `count` single-byte stores `stride` bytes apart, from bytes `src_stride` apart (a column
    // of the frame buffer): the same as that many one-byte write_memory calls.
    virtual void write_memory_strided(std::uint32_t linear, std::uint32_t stride,
                                      const std::uint8_t* src, std::uint32_t src_stride,
                                      std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            write_memory(linear + i * stride, src + i * src_stride, 1);
    }
    // The processor's time for moving `bytes` bytes within the program's own memory.
    virtual void ram_work(std::uint32_t bytes) = 0;

    // Where a byte of the program's own memory lies, as a far pointer.
    virtual FarPtr program_address(const void* host) = 0;
    // A far pointer that, installed as an interrupt vector, calls `handler` with `context`.
    virtual FarPtr native_entry(InterruptHandler handler, void* context) = 0;
};

}  // namespace machine
