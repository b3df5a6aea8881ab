// Colour cycling on the virtual PC's DAC: the step rhythm of each speed, the rotation of every
// kind of range, the slot order, and interrupts held off around every palette access.
#include "palette/cycling.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/scroller/stage.hpp"

namespace {

using Rgb = std::array<std::uint8_t, 3>;
using Palette = std::array<Rgb, 256>;

// Every entry a colour of its own: (i mod 64, i div 64, 63 - i mod 64).
void load_distinct_palette(stage_test::Stage& s) {
    // All components stay within 0..63, the six-bit range of a DAC level, and the middle one tells
    // apart entries that lie 64 apart: entry 6 is (6, 0, 57), entry 70 is (6, 1, 57).
    std::array<std::uint8_t, 768> rgb{};
    for (int i = 0; i < 256; ++i) {
        rgb[std::size_t(i) * 3] = std::uint8_t(i % 64);
        rgb[std::size_t(i) * 3 + 1] = std::uint8_t(i / 64);
        rgb[std::size_t(i) * 3 + 2] = std::uint8_t(63 - i % 64);
    }
    s.machine.set_palette_range(0, 256, rgb.data());
}

// Returns a copy, so a snapshot taken before a tick keeps the old colours while the DAC moves on.
Palette dac_palette(const stage_test::Stage& s) {
    Palette p{};
    for (int i = 0; i < 256; ++i) p[std::size_t(i)] = s.dac(i);
    return p;
}

// The reference rotation: the range as a list of entries from `first` upward modulo 256;
// towards `first` (down) every entry takes its successor's colour and the last entry the
// first's. When first == last the range is the 255 other entries and `first` keeps its own.
Palette rotated(const Palette& before, int first, int last, bool down) {
    std::vector<int> range;
    // With 21 and 21 the list runs 22..255, then 0..20. The walk in the other branch would stop
    // after its first entry and give a range of one.
    if (first == last) {
        for (int k = 1; k < 256; ++k) range.push_back((first + k) % 256);
    } else {
        // The end test sits after the push so that `last` is included, and it compares for
        // equality because `last` may lie below `first`: 250 to 3 gives 250..255, 0..3, ten
        // entries. Both ends must be within 0..255 or the loop does not end.
        for (int i = first;; i = (i + 1) % 256) {
            range.push_back(i);
            if (i == last) break;
        }
    }
    // Entries outside the range keep their colour through this copy. The loop reads from `before`
    // alone, so an entry already moved is never picked up a second time.
    Palette after = before;
    const std::size_t n = range.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Adding n before subtracting 1 keeps the unsigned index from going below zero at k = 0.
        // For 250 to 3 going up, k = 0 gives (0 + 10 - 1) % 10 = 9, so entry 250 takes the colour
        // of entry 3.
        const std::size_t from = down ? (k + 1) % n : (k + n - 1) % n;
        after[std::size_t(range[k])] = before[std::size_t(range[from])];
    }
    return after;
}

// Also clears the slot's count, so a test that wants another starting count must set it after this
// call.
void set_slot(intro::IntroData& d, int slot, int first, int last, int mode, int speed) {
    d.cycle.first[slot] = std::uint8_t(first);
    d.cycle.last[slot] = std::uint8_t(last);
    d.cycle.mode[slot] = std::uint8_t(mode);
    // Speeds are held as signed bytes: 200 is stored as -56, which a count starting at 0 has
    // already passed, while 127 is the largest that can be stored.
    d.cycle.speed[slot] = std::int8_t(std::uint8_t(speed));
    d.cycle.count[slot] = 0;
}

// Mode 1 turns the range down; the other modes in the table (0, 3 and 7) are expected to turn it
// up. Mode 2 is missing because such a slot stands still.
struct RangeCase {
    const char* name;
    int first, last, mode;
};

class Rotation : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Rotation, OneStepMovesTheRangeAsTheReferenceDoes) {
    const RangeCase c = GetParam();
    stage_test::Stage s;
    load_distinct_palette(s);
    set_slot(*s.data, 0, c.first, c.last, c.mode, 0);
    const Palette before = dac_palette(s);
    palette::frame_tick(s.in);
    EXPECT_EQ(dac_palette(s), rotated(before, c.first, c.last, c.mode == 1)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Ranges, Rotation,
                         ::testing::Values(RangeCase{"two entries down", 40, 41, 1},
                                           RangeCase{"two entries up", 40, 41, 0},
                                           RangeCase{"wrapping down", 250, 3, 1},
                                           RangeCase{"wrapping up", 250, 3, 7},
                                           RangeCase{"whole palette down", 0, 255, 1},
                                           RangeCase{"whole palette up", 0, 255, 0},
                                           RangeCase{"first equals last up", 21, 21, 0},
                                           RangeCase{"first equals last down", 21, 21, 1},
                                           RangeCase{"first equals last at 0", 0, 0, 1},
                                           RangeCase{"long range", 10, 200, 3}),
                         [](const auto& info) {
                             // GoogleTest accepts no spaces in a parameterised test's name, and
                             // the names must differ from each other, so two cases may not have
                             // the same text.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// The expected colours are written out by hand instead of coming from rotated(), so a mistake in
// that helper cannot hide here.
TEST(Rotation, TheCasesSpelledOut) {
    stage_test::Stage s;
    load_distinct_palette(s);
    // Serves every block below, since each one first loads this same palette again to undo the
    // previous rotation.
    const Palette p = dac_palette(s);

    set_slot(*s.data, 0, 250, 3, 1, 0);
    palette::frame_tick(s.in);
    EXPECT_EQ(s.dac(255), p[0]);
    EXPECT_EQ(s.dac(3), p[250]);
    EXPECT_EQ(s.dac(249), p[249]);
    EXPECT_EQ(s.dac(4), p[4]);

    load_distinct_palette(s);
    set_slot(*s.data, 0, 0, 255, 1, 0);
    palette::frame_tick(s.in);
    EXPECT_EQ(s.dac(0), p[1]);
    EXPECT_EQ(s.dac(254), p[255]);
    EXPECT_EQ(s.dac(255), p[0]);

    load_distinct_palette(s);
    set_slot(*s.data, 0, 21, 21, 0, 0);
    palette::frame_tick(s.in);
    EXPECT_EQ(s.dac(21), p[21]);
    // Entry 21 is stepped over: going up, 22 takes its colour from 20, and 0 takes its colour from
    // 255.
    EXPECT_EQ(s.dac(22), p[20]);
    EXPECT_EQ(s.dac(23), p[22]);
    EXPECT_EQ(s.dac(0), p[255]);
    EXPECT_EQ(s.dac(20), p[19]);

    load_distinct_palette(s);
    set_slot(*s.data, 0, 21, 21, 1, 0);
    palette::frame_tick(s.in);
    EXPECT_EQ(s.dac(21), p[21]);
    EXPECT_EQ(s.dac(20), p[22]);

    load_distinct_palette(s);
    set_slot(*s.data, 0, 40, 41, 1, 0);
    palette::frame_tick(s.in);
    EXPECT_EQ(s.dac(40), p[41]);
    EXPECT_EQ(s.dac(41), p[40]);
    // No reload before this tick: swapping two entries twice must bring back the starting colours.
    palette::frame_tick(s.in);
    EXPECT_EQ(s.dac(40), p[40]);
    EXPECT_EQ(s.dac(41), p[41]);
}

struct SpeedCase {
    int speed;
    std::vector<int> steps;  // the calls (1-based) on which the slot steps, of the first nine
};

class Speed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(Speed, StepsOnTheExpectedCalls) {
    const SpeedCase c = GetParam();
    stage_test::Stage s;
    load_distinct_palette(s);
    // A two-entry range swaps at each step, so entry 100 tells whether a step happened.
    set_slot(*s.data, 5, 100, 101, 0, c.speed);
    std::vector<int> steps;
    Rgb seen = s.dac(100);
    for (int call = 1; call <= 9; ++call) {
        palette::frame_tick(s.in);
        if (s.dac(100) != seen) steps.push_back(call);
        // Compared with the previous call, not with the start: after two swaps entry 100 has its
        // first colour again, and a comparison with the start would miss that step.
        seen = s.dac(100);
    }
    EXPECT_EQ(steps, c.steps) << "speed " << c.speed;
}

// Speeds 0 and 1 behave alike because the count is raised before it is compared: the first call
// makes it 1, which reaches either. At speed 127 the count gets only to 9 in nine calls.
INSTANTIATE_TEST_SUITE_P(Speeds, Speed,
                         ::testing::Values(SpeedCase{3, {3, 6, 9}}, SpeedCase{2, {2, 4, 6, 8}},
                                           SpeedCase{0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                           SpeedCase{1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                           SpeedCase{200, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                           SpeedCase{127, {}}));

TEST(Speed, CountStartingHighStepsSoonerAndWrapsAsASignedByte) {
    stage_test::Stage s;
    load_distinct_palette(s);
    set_slot(*s.data, 0, 100, 101, 0, 5);
    s.data->cycle.count[0] = 4;  // one call short of the speed
    const Rgb before = s.dac(100);
    // The count goes from 4 to 5, reaches the speed, and the step sets it back to 0.
    palette::frame_tick(s.in);
    EXPECT_NE(s.dac(100), before);
    EXPECT_EQ(s.data->cycle.count[0], 0);

    // 127 + 1 wraps to -128, below any speed: no step, and counting goes on from there.
    set_slot(*s.data, 1, 110, 111, 0, 3);
    s.data->cycle.count[1] = 127;
    palette::frame_tick(s.in);
    EXPECT_EQ(s.data->cycle.count[1], -128);
}

TEST(Slots, ModeTwoNeitherCountsNorSteps) {
    stage_test::Stage s;
    load_distinct_palette(s);
    set_slot(*s.data, 2, 0, 255, 2, 0);
    // In a running mode, speed 0 would step on the first call. Starting from 9 instead of 0 lets
    // both a raised count and a cleared one show up.
    s.data->cycle.count[2] = 9;
    const Palette before = dac_palette(s);
    for (int i = 0; i < 5; ++i) palette::frame_tick(s.in);
    EXPECT_EQ(dac_palette(s), before);
    EXPECT_EQ(s.data->cycle.count[2], 9);
}

TEST(Slots, OverlappingSlotsStepInSlotOrder) {
    stage_test::Stage s;
    load_distinct_palette(s);
    // The two ranges share entries 12..14, so the order matters: with slot 3 first, entry 15 ends
    // with the colour of entry 10; with slot 4 first, it ends with that of entry 14.
    set_slot(*s.data, 3, 10, 14, 1, 0);
    set_slot(*s.data, 4, 12, 18, 0, 0);
    const Palette before = dac_palette(s);
    palette::frame_tick(s.in);
    const Palette in_order = rotated(rotated(before, 10, 14, true), 12, 18, false);
    const Palette reversed = rotated(rotated(before, 12, 18, false), 10, 14, true);
    // Were both orders to give the same palette, the check below would prove nothing about the
    // order.
    ASSERT_NE(in_order, reversed);
    EXPECT_EQ(dac_palette(s), in_order);
}

TEST(Slots, TheStartingSlotsLeaveThePaletteAlone) {
    stage_test::Stage s;
    load_distinct_palette(s);
    const Palette before = dac_palette(s);
    // Switched on after the palette load, so that the load's own port writes stay out of the
    // record.
    s.bus.recording = true;
    for (int i = 0; i < 30; ++i) palette::frame_tick(s.in);
    EXPECT_EQ(dac_palette(s), before);
    for (const auto& e : s.bus.events) {
        EXPECT_EQ(e.kind, test_support::BusEvent::Kind::poll) << "only the retrace is polled";
        EXPECT_EQ(e.port_or_vector, 0x3DA);
    }
}

TEST(Slots, ASlotNumberPastFifteenIsIgnored) {
    stage_test::Stage s;
    load_distinct_palette(s);
    const Palette before = dac_palette(s);
    // Calls the rotations directly, without the mode and speed checks of a tick, using the numbers
    // just outside 0..15 on either side.
    palette::rotate_down(s.in, 16);
    palette::rotate_up(s.in, -1);
    EXPECT_EQ(dac_palette(s), before);
}

TEST(Interrupts, EveryPaletteAccessRunsWithInterruptsDisabled) {
    using Kind = test_support::BusEvent::Kind;
    for (const int mode : {0, 1}) {
        stage_test::Stage s;
        load_distinct_palette(s);
        set_slot(*s.data, 0, 5, 8, mode, 0);
        s.bus.recording = true;
        palette::frame_tick(s.in);

        // Cut the record into the stretches between CLI and STI; list each stretch's DAC port
        // accesses and check that none happens outside a stretch.
        std::vector<std::vector<std::uint16_t>> stretches;
        bool disabled = false;
        for (const auto& e : s.bus.events) {
            // Polls of the retrace port match none of the branches below and are passed over,
            // inside a stretch or outside.
            const bool dac_port = (e.kind == Kind::in || e.kind == Kind::out) &&
                                  (e.port_or_vector == 0x3C7 || e.port_or_vector == 0x3C8 ||
                                   e.port_or_vector == 0x3C9);
            if (e.kind == Kind::cli) {
                ASSERT_FALSE(disabled);
                disabled = true;
                // Each CLI opens a new list, so stretches.back() is valid wherever the assertion
                // on `disabled` has held.
                stretches.emplace_back();
            } else if (e.kind == Kind::sti) {
                ASSERT_TRUE(disabled);
                disabled = false;
            } else if (dac_port) {
                ASSERT_TRUE(disabled) << "DAC port " << std::hex << e.port_or_vector;
                EXPECT_FALSE(e.interrupts_enabled);
                // Bit 15 marks a read; the DAC ports lie far below it, so a read of 3C9h is listed
                // as 83C9h and cannot be confused with a write.
                stretches.back().push_back(
                    std::uint16_t(e.port_or_vector | (e.kind == Kind::in ? 0x8000 : 0)));
            }
        }
        EXPECT_FALSE(disabled);
        // A read: index to 3C7h, three components in from 3C9h. A write: index to 3C8h,
        // three components out to 3C9h.
        const std::vector<std::uint16_t> read = {0x3C7, 0x83C9, 0x83C9, 0x83C9};
        const std::vector<std::uint16_t> write = {0x3C8, 0x3C9, 0x3C9, 0x3C9};
        std::vector<std::uint16_t> pair = read;
        pair.insert(pair.end(), write.begin(), write.end());
        // Entries 5..8 are four: one colour is read and kept, three entries each take a
        // neighbour's colour, and the kept colour is written last. It must be an assertion because
        // the checks below index all five stretches.
        ASSERT_EQ(stretches.size(), 5u) << "the read, three pairs, the write";
        EXPECT_EQ(stretches[0], read);
        // Only ports and directions are compared here, not the index values sent; which entry gets
        // which colour is left to the Rotation tests.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(stretches[std::size_t(i)], pair);
        EXPECT_EQ(stretches[4], write);
    }
}

}  // namespace
