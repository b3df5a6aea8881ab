// The profiling build's timer: PIT channel 0, switched to mode 2 (a count that falls by one at
// each of its 1,193,182 Hz clocks, same 65536-count period, so the BIOS tick keeps its rate),
// latched at every mark. The table goes to standard output before the program ends.
#include "machine/profile.hpp"

#include <cstdint>

#include "machine/bus.hpp"

extern "C" void dos_interrupt(std::uint32_t vector, machine::Registers* registers);
// The stacks' bounds (machine/dos/dos.ld): start-up zeroes them before the program runs.
extern "C" unsigned char __stacks_start[], __tick_stack_top[], __stack_top[];

namespace machine::profile {
namespace {

constexpr int part_count = int(Part::stop) + 1;
constexpr const char* part_names[part_count] = {
    "",        "retrace wait 1", "cycling",      "glyph",     "shift",     "bounce", "picture copy",
    "overlay", "retrace wait 2", "screen write", "mask rows", "key check", "",
};

struct PartTime {
    std::uint32_t total;
    std::uint32_t least;
    std::uint32_t most;
    std::uint32_t count;
};

PartTime parts[part_count];
PartTime tick;
std::uint16_t last_count;
std::uint16_t tick_start;
std::uint32_t in_tick;  // clocks of tick handlers since the last mark
bool running;
bool mode_set;

std::uint16_t read_count() {
    std::uint32_t flags;
    std::uint8_t lo, hi;
    asm volatile(
        "pushfl\n\tpopl %0\n\tcli\n\tmovb $0, %%al\n\toutb %%al, $0x43\n\tinb $0x40, %%al\n\t"
        "movb %%al, %1\n\tinb $0x40, %%al\n\tmovb %%al, %2\n\tpushl %0\n\tpopfl"
        : "=&r"(flags), "=&q"(lo), "=&q"(hi)
        :
        : "eax", "memory", "cc");
    return std::uint16_t(lo | hi << 8);
}

void charge(PartTime& p, std::uint32_t clocks) {
    p.total += clocks;
    p.count += 1;
    if (clocks > p.most) p.most = clocks;
    if (p.count == 1 || clocks < p.least) p.least = clocks;
}

void put(char c) {
    Registers r;
    r.ax = 0x0200;
    r.dx = std::uint8_t(c);
    dos_interrupt(0x21, &r);
}

void put(const char* s) {
    while (*s) put(*s++);
}

void put_number(std::uint32_t n, int width) {
    char digits[10];
    int k = 0;
    do {
        digits[k++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    for (int i = k; i < width; ++i) put(' ');
    while (k) put(digits[--k]);
}

// Microseconds from PIT clocks (838.1 ns each), for fewer than 512,000 clocks.
std::uint32_t microseconds(std::uint32_t clocks) {
    return (clocks * 8381u + 5000u) / 10000u;
}

void put_row(const char* name, std::uint32_t average, std::uint32_t least, std::uint32_t most) {
    int n = 0;
    while (name[n]) put(name[n++]);
    put_number(microseconds(average), 24 - n);
    put_number(microseconds(least), 8);
    put_number(microseconds(most), 8);
    put("\r\n");
}

// The deepest each stack has been: its bytes from the lowest one not still 0 up to its top.
std::uint32_t stack_depth(const unsigned char* bottom, const unsigned char* top) {
    const unsigned char* p = bottom;
    while (p < top && *p == 0) ++p;
    return std::uint32_t(top - p);
}

void report_stacks() {
    const unsigned char* stacks = __stacks_start;
    const unsigned char* tick_top = __tick_stack_top;
    const unsigned char* main_top = __stack_top;
    put("stack depth, bytes: main ");
    put_number(stack_depth(tick_top, main_top), 0);
    put(" of ");
    put_number(std::uint32_t(main_top - tick_top), 0);
    put(", tick handler ");
    put_number(stack_depth(stacks, tick_top), 0);
    put(" of ");
    put_number(std::uint32_t(tick_top - stacks), 0);
    put("\r\n");
}

}  // namespace

void mark(Part part) {
    if (!mode_set) {
        // Mode 2, divisor 0 (65536).
        asm volatile(
            "cli\n\tmovb $0x34, %%al\n\toutb %%al, $0x43\n\txorb %%al, %%al\n\t"
            "outb %%al, $0x40\n\toutb %%al, $0x40\n\tsti"
            :
            :
            : "eax", "memory");
        mode_set = true;
    }
    const std::uint16_t now = read_count();
    if (part == Part::start) {
        running = true;
    } else if (running) {
        std::uint32_t clocks = std::uint16_t(last_count - now);
        asm volatile("cli" : : : "memory");
        clocks = clocks > in_tick ? clocks - in_tick : 0;
        in_tick = 0;
        asm volatile("sti" : : : "memory");
        if (part == Part::stop)
            running = false;
        else
            charge(parts[int(part)], clocks);
    }
    last_count = now;
}

void enter_tick() {
    tick_start = read_count();
}

void leave_tick() {
    const std::uint32_t clocks = std::uint16_t(tick_start - read_count());
    in_tick += clocks;
    if (running) charge(tick, clocks);
}

// Called by the Bus before the program ends.
void report() {
    report_stacks();
    const std::uint32_t passes = parts[int(Part::key_check)].count;
    if (passes == 0) return;
    put("\r\nframe loop: ");
    put_number(passes, 0);
    put(" passes; microseconds per pass: average, least, most\r\n");
    std::uint32_t sum = 0;
    for (int i = 1; i < int(Part::stop); ++i) {
        put_row(part_names[i], parts[i].total / passes, parts[i].least, parts[i].most);
        sum += parts[i].total;
    }
    put_row("tick handler (each)", tick.count ? tick.total / tick.count : 0, tick.least, tick.most);
    put_row("tick handler per pass", tick.total / passes, 0, 0);
    put_row("all, per pass", (sum + tick.total) / passes, 0, 0);
}

}  // namespace machine::profile
