#include "machine/dos/dos_bus.hpp"

#include <cstddef>

#include "machine/profile.hpp"

// In start.s.
extern "C" void dos_interrupt(std::uint32_t vector, machine::Registers* registers);
extern "C" void tick_entry();
extern "C" machine::InterruptHandler tick_handler;
extern "C" void* tick_context;

namespace machine::dos {
namespace {

// dos_interrupt reads and writes the fields at these offsets.
static_assert(offsetof(Registers, ax) == 0 && offsetof(Registers, bx) == 2 &&
              offsetof(Registers, cx) == 4 && offsetof(Registers, dx) == 6 &&
              offsetof(Registers, si) == 8 && offsetof(Registers, di) == 10 &&
              offsetof(Registers, bp) == 12 && offsetof(Registers, ds) == 14 &&
              offsetof(Registers, es) == 16 && offsetof(Registers, zero_flag) == 18);
static_assert(sizeof(bool) == 1);

// Input status 1 of the VGA: bit 3 the vertical retrace, bit 0 the display disabled (in a
// horizontal blank, or from the last displayed line to the end of the frame).
constexpr std::uint16_t input_status = 0x3DA;
constexpr std::uint8_t status_retrace = 0x08, status_disabled = 0x01;

std::uint16_t code_segment() {
    std::uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

}  // namespace

std::uint8_t DosBus::in(std::uint16_t port) {
    std::uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

void DosBus::out(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void DosBus::in_string(std::uint16_t port, std::uint8_t* dst, std::uint32_t n) {
    asm volatile("addr32 rep insb" : "+D"(dst), "+c"(n) : "d"(port) : "memory");
}

void DosBus::out_string(std::uint16_t port, const std::uint8_t* src, std::uint32_t n) {
    asm volatile("addr32 rep outsb" : "+S"(src), "+c"(n) : "d"(port) : "memory");
}

std::uint8_t DosBus::poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) {
    // (one comparison of the three, which the compiler keeps short)
    constexpr std::uint32_t retrace_poll =
        std::uint32_t(input_status) << 16 | status_retrace << 8 | status_retrace;
    if ((std::uint32_t(port) << 16 | std::uint32_t(mask) << 8 | expected) == retrace_poll)
        return wait_retrace();
    std::uint8_t v;
    do {
        v = in(port);
    } while ((v & mask) != expected);
    return v;
}

// The vertical retrace lasts two lines (64 us in mode 13h), less than the tick handler may
// take (up to some 100 us at 3000 DOSBox cycles): a tick that came just before it would hide
// it from a plain poll, which would then wait a whole refresh longer. So while the display is
// disabled the wait holds interrupts back: from the last displayed line (twelve lines before
// the retrace) a tick waits until the retrace is seen, and in a horizontal blank until the
// line goes on. The interrupt flag comes back as it was (the flags saved on entry).
std::uint8_t DosBus::wait_retrace() {
    std::uint8_t v;
    asm volatile(
        "pushfw\n"
        "1:\tinb %%dx, %%al\n\ttestb %2, %%al\n\tjnz 3f\n\ttestb %3, %%al\n\tjz 1b\n\tcli\n"
        "2:\tinb %%dx, %%al\n\ttestb %2, %%al\n\tjnz 3f\n\ttestb %3, %%al\n\tjnz 2b\n"
        "\tpopfw\n\tpushfw\n\tjmp 1b\n"
        "3:\tpopfw"
        : "=a"(v)
        : "d"(input_status), "i"(status_retrace), "i"(status_disabled)
        : "cc", "memory");
    return v;
}

void DosBus::interrupt(std::uint8_t vector, Registers& registers) {
#if defined(MARQUEE_PROFILE)
    if (vector == 0x21 && registers.ax >> 8 == 0x4C) profile::report();
#endif
    dos_interrupt(vector, &registers);
}

void DosBus::disable_interrupts() {
    asm volatile("cli" : : : "memory");
}
void DosBus::enable_interrupts() {
    asm volatile("sti" : : : "memory");
}
void DosBus::halt() {
    asm volatile("hlt" : : : "memory");
}

// Four bytes an instruction, then the last zero to three.
void DosBus::read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) {
    std::uint32_t words = n >> 2;
    asm volatile(
        "addr32 rep movsl %%fs:(%%esi), %%es:(%%edi)\n\tmovl %3, %%ecx\n\t"
        "addr32 rep movsb %%fs:(%%esi), %%es:(%%edi)"
        : "+S"(linear), "+D"(dst), "+c"(words)
        : "r"(n & 3u)
        : "memory");
}

void DosBus::write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) {
    // ES takes FS's base 0 for the copy; the tick trampoline saves and restores it.
    std::uint32_t words = n >> 2;
    asm volatile(
        "pushw %%es\n\tpushw %%fs\n\tpopw %%es\n\taddr32 rep movsl\n\tmovl %3, %%ecx\n\t"
        "addr32 rep movsb\n\tpopw %%es"
        : "+S"(src), "+D"(linear), "+c"(words)
        : "r"(n & 3u)
        : "memory");
}

void DosBus::write_memory_strided(std::uint32_t linear, std::uint32_t stride,
                                  const std::uint8_t* src, std::uint32_t src_stride,
                                  std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        asm volatile("movb %1, %%fs:(%0)" : : "r"(linear), "q"(*src) : "memory");
        linear += stride;
        src += src_stride;
    }
}

FarPtr DosBus::program_address(const void* host) {
    const std::uint32_t linear =
        std::uint32_t(code_segment()) * 16u + std::uint32_t(reinterpret_cast<std::uintptr_t>(host));
    return far_ptr(std::uint16_t(linear >> 4), std::uint16_t(linear & 15u));
}

FarPtr DosBus::native_entry(InterruptHandler handler, void* context) {
    // A tick between the two stores would call the new handler with the old context; the
    // caller's interrupt flag comes back afterwards.
    std::uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    tick_handler = handler;
    tick_context = context;
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
    return far_ptr(code_segment(), std::uint16_t(reinterpret_cast<std::uintptr_t>(&tick_entry)));
}

}  // namespace machine::dos
