// The DOS timing program of bench/dos/pack_time.sh: unpacks the shipped data set and the DOS
// program's near part in place over its own image and work areas, again and again, with the 386
// decoder and with the reference, and prints the BIOS ticks (18.2 a second) that each took,
// beside those of copying the packed bytes alone (part of every pass). Checks every result
// against the checksum of the original.
#include <cstdint>

#include "machine/bus.hpp"
#include "pack/unpack.hpp"
#include "pack/unpack_386.hpp"

extern "C" void dos_interrupt(std::uint32_t vector, machine::Registers* registers);
extern "C" std::uint8_t __image_start[];

struct DataSet {
    const std::uint8_t* packed;
    std::uint32_t packed_size, unpacked_size, margin, checksum;
};

#include "pack_time_data.hpp"  // the DataSets data_set and near_part (generated)

namespace {

constexpr int passes = 50;

// Room behind the image for the in-place margins, where the intro
// has its work areas (the link script asks for dos_unpack_margin of it at least).
[[gnu::section(".farbss"), gnu::used]] unsigned char unpack_room[24576];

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

// Times one data set: the packed bytes copied alone, then copied and unpacked in place with
// each decoder, every result checked.
void time_data_set(const char* name, const DataSet& set, std::uint8_t* buffer) {
    const std::uint32_t capacity = set.unpacked_size + set.margin;
    std::uint8_t* top = buffer + capacity - set.packed_size;
    bool good = true;
    auto copy = [&] {
        for (std::uint32_t i = 0; i < set.packed_size; i += 4)
            *reinterpret_cast<std::uint32_t*>(top + i) =
                *reinterpret_cast<const std::uint32_t*>(set.packed + i);
    };
    const std::uint32_t copy_ticks = time_passes(copy);
    const std::uint32_t fast_ticks = time_passes([&] {
        copy();
        const pack::Unpacked u = pack::unpack_386(top, set.packed_size, buffer, capacity);
        good &= u.status == pack::Status::ok && u.size == set.unpacked_size;
    });
    good &= checksum(buffer, set.unpacked_size) == set.checksum;
    const std::uint32_t reference_ticks = time_passes([&] {
        copy();
        const pack::Unpacked u = pack::unpack(top, set.packed_size, buffer, capacity);
        good &= u.status == pack::Status::ok && u.size == set.unpacked_size;
    });
    good &= checksum(buffer, set.unpacked_size) == set.checksum;
    put(name);
    put(" passes ");
    put_number(passes);
    put(" copy ");
    put_number(copy_ticks);
    put(" asm ");
    put_number(fast_ticks);
    put(" reference ");
    put_number(reference_ticks);
    put(good ? " ok\r\n" : " WRONG\r\n");
}

}  // namespace

extern "C" [[noreturn]] void dos_main() {
    // The image and the work areas behind it: room for either stream.
    std::uint8_t* buffer = __image_start;
    asm("" : "+r"(buffer) : "r"(unpack_room));
    time_data_set("data_set", data_set, buffer);
    time_data_set("near_part", near_part, buffer);
    machine::Registers r;
    r.ax = 0x4C00;
    dos_interrupt(0x21, &r);
    for (;;) {
    }
}
