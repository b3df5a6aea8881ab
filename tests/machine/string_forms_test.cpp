// The virtual PC's string forms of port and memory access (REP INSB/OUTSB, strided stores) do
// exactly what the single accesses they stand for do: the same bytes, the same virtual time,
// the same refreshes shown part-way through, the same ticks taken between two bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "tests/support/recording_bus.hpp"

namespace {

// What each refresh showed: its time and a digest of the frame buffer and the DAC.
struct DigestHost : vpc::Host {
    std::vector<std::pair<vpc::Nanos, std::uint64_t>> shown;
    void present(const vpc::Frame& f) override {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&](const std::uint8_t* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
        };
        if (f.pixels) mix(f.pixels, 64000);
        mix(f.dac, 768);
        shown.emplace_back(f.time, h);
    }
};

void count_tick(void* ticks) {
    ++*static_cast<int*>(ticks);
}

struct Outcome {
    vpc::Nanos end = 0;
    int ticks = 0;
    std::vector<std::pair<vpc::Nanos, std::uint64_t>> shown;
    std::vector<std::uint8_t> palette;
    bool operator==(const Outcome&) const = default;
};

// A long stretch of palette and column traffic with the tick hooked, over many refreshes.
Outcome exercise(bool through_single_accesses) {
    DigestHost host;
    vpc::Pc pc(host);
    test_support::RecordingBus single(pc);  // keeps the Bus's own one-by-one string forms
    single.recording = false;
    machine::Machine m(through_single_accesses ? static_cast<machine::Bus&>(single) : pc);
    m.set_video_mode(machine::mode_graphics);
    int ticks_seen = 0;
    m.hook_tick(count_tick, &ticks_seen);
    std::vector<std::uint8_t> rgb(768), back(768), column(200);
    for (int round = 0; round < 40; ++round) {
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 7 + round) & 63);
        for (std::size_t y = 0; y < column.size(); ++y) column[y] = std::uint8_t(y + round);
        m.set_palette_range(0, 256, rgb.data());
        m.read_palette(back.data());
        EXPECT_EQ(back, rgb);
        for (std::uint32_t x = 0; x < 320; x += 3) {
            m.write_memory_strided(machine::frame_buffer_address + x, 320, column.data(), 1, 200);
        }
        std::uint8_t one[3] = {std::uint8_t(round), 1, 2};
        m.write_palette_entry(std::uint8_t(round), one);
        m.read_palette_entry(std::uint8_t(round), one);
    }
    m.unhook_tick();
    Outcome o;
    o.end = pc.now();
    o.ticks = ticks_seen;
    o.shown = host.shown;
    o.palette.resize(768);
    m.read_palette(o.palette.data());
    return o;
}

TEST(StringForms, MatchTheSingleAccessesTheyStandFor) {
    const Outcome fast = exercise(false);
    const Outcome single = exercise(true);
    // Enough traffic that refreshes and ticks fall inside the strings.
    ASSERT_GT(fast.shown.size(), 20u);
    ASSERT_GT(fast.ticks, 2);
    EXPECT_EQ(fast.end, single.end);
    EXPECT_EQ(fast.ticks, single.ticks);
    EXPECT_EQ(fast.shown, single.shown);
    EXPECT_EQ(fast.palette, single.palette);
}

}  // namespace
