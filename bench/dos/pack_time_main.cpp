// The DOS timing program of bench/dos/pack_time.sh: unpacks the shipped data set in place over
// the program's own image, again and again, with the 386 decoder and with the reference, and
// prints the BIOS ticks (18.2 a second) that each took, beside those of copying the packed
// bytes alone (part of every pass). Checks every result against the image's checksum.
#include <cstdint>

#include "machine/bus.hpp"
#include "pack/unpack.hpp"
#include "pack_time_data.hpp"  // packed, packed_size, unpacked_size, margin (generated)

extern "C" void dos_interrupt(std::uint32_t vector, machine::Registers* registers);
extern "C" std::uint64_t pack_unpack_386(const std::uint8_t* packed, std::uint32_t packed_size,
                                         std::uint8_t* out, std::uint32_t capacity);
extern "C" std::uint8_t __image_start[];

namespace {

constexpr int passes = 20;

// The room above the record that the program's start-up unpacks its own data set into
// (machine/program_layout.hpp's dos_unpack_margin), where the intro has its work areas.
[[gnu::section(".farbss"), gnu::used]] unsigned char unpack_room[1024];

std::uint32_t ticks() {
    std::uint32_t t;
    asm volatile("movl %%fs:0x46c, %0" : "=r"(t));
    return t;
}

void put(char c) {
    machine::Registers r;
    r.ax = 0x0200;
    r.dx = std::uint8_t(c);
    dos_interrupt(0x21, &r);
}

void put(const char* s) {
    while (*s) put(*s++);
}

void put_number(std::uint32_t v) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) put(digits[--n]);
}

std::uint32_t checksum(const std::uint8_t* p, std::uint32_t n) {
    std::uint32_t s = 0;
    for (std::uint32_t i = 0; i < n; ++i) s = s * 31 + p[i];
    return s;
}

// Runs one kind of pass `passes` times from a tick's start; returns the ticks.
template <class Pass>
std::uint32_t time_passes(Pass pass) {
    const std::uint32_t start = ticks();
    while (ticks() == start) {
    }
    const std::uint32_t t0 = ticks();
    for (int i = 0; i < passes; ++i) pass();
    return ticks() - t0;
}

}  // namespace

extern "C" [[noreturn]] void dos_main() {
    asm("" : : "r"(unpack_room));
    std::uint8_t* buffer = __image_start + 16;
    asm("" : "+r"(buffer));
    const std::uint32_t capacity = unpacked_size + margin;
    std::uint8_t* top = buffer + capacity - packed_size;
    const std::uint32_t expected = checksum(buffer, unpacked_size);
    bool good = true;
    auto copy = [&] {
        for (std::uint32_t i = 0; i < packed_size; i += 4)
            *reinterpret_cast<std::uint32_t*>(top + i) =
                *reinterpret_cast<const std::uint32_t*>(packed + i);
    };
    const std::uint32_t copy_ticks = time_passes(copy);
    const std::uint32_t fast_ticks = time_passes([&] {
        copy();
        const std::uint64_t r = pack_unpack_386(top, packed_size, buffer, capacity);
        good &= std::uint32_t(r) == 0 && std::uint32_t(r >> 32) == unpacked_size;
    });
    good &= checksum(buffer, unpacked_size) == expected;
    const std::uint32_t reference_ticks = time_passes([&] {
        copy();
        const pack::Unpacked u = pack::unpack(top, packed_size, buffer, capacity);
        good &= u.status == pack::Status::ok && u.size == unpacked_size;
    });
    good &= checksum(buffer, unpacked_size) == expected;
    put("passes ");
    put_number(passes);
    put(" copy ");
    put_number(copy_ticks);
    put(" asm ");
    put_number(fast_ticks);
    put(" reference ");
    put_number(reference_ticks);
    put(good ? " ok\r\n" : " WRONG\r\n");
    machine::Registers r;
    r.ax = 0x4C00;
    dos_interrupt(0x21, &r);
    for (;;) {
    }
}
