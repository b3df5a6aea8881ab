// Whole runs of the intro on the virtual PC: the order of a run, its end, and its pacing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "driver/driver.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "machine/virtual/timing.hpp"
#include "tests/support/allocation_count.hpp"
#include "tests/support/recording_bus.hpp"

namespace {

using test_support::BusEvent;

// Whole runs of the intro go through a recording bus into a virtual PC, and the tests then check
// the recorded events and the machine's final state. A test builds an IntroRun, schedules its keys
// and then calls go, which returns only when the run is over, so the keys have to be in place
// first. After that, find and key_tests search the events, while pc and host show how the run
// ended. Two tests work without IntroRun: one counts heap allocations during a run, the other
// searches the bytes of the built program.
struct OutputHost : vpc::Host {
    std::vector<std::uint8_t> output;
    // The room is taken when the host is built, so output during a run needs no heap; the
    // allocation test depends on this.
    std::vector<std::uint8_t> output_storage = std::vector<std::uint8_t>(16);
    std::size_t output_count = 0;
    void standard_output(std::uint8_t c) override {
        // A 17th character would be dropped but still counted, so output_count stays the true
        // total even when the storage is full.
        if (output_count < output_storage.size()) output_storage[output_count] = c;
        ++output_count;
    }
};

// One run of the intro with every bus operation recorded.
struct IntroRun {
    // Members are built in declaration order: pc needs host, bus needs pc and machine needs bus,
    // so these lines can't be reordered.
    OutputHost host;
    vpc::Pc pc{host};
    test_support::RecordingBus bus{pc};
    machine::Machine machine{bus};
    std::unique_ptr<intro::IntroData> data =
        std::make_unique<intro::IntroData>(intro::starting_values());
    std::unique_ptr<intro::ProgramState> state = std::make_unique<intro::ProgramState>();
    // Set when a PowerOff exception ended the run instead of the intro's own termination.
    bool stopped = false;

    IntroRun() {
        for (std::size_t i = 0; i < data->picture.pixels.size(); ++i) {
            // Pixels run through 1 to 139 and never take 0: index 138 gives 139, and index 139
            // starts again at 1.
            data->picture.pixels[i] = std::uint8_t(1 + i % 139);
        }
        // Values stay within 0 to 63, the six bits a DAC component holds. Entry 21 starts at i =
        // 63 and so gets (63, 0, 1).
        for (int i = 0; i < 768; ++i) data->picture.palette[std::size_t(i)] = std::uint8_t(i % 64);
    }

    // The picture, settings and keys must be final before this call, as it loads the data into the
    // PC and then plays the whole run.
    void go(vpc::Nanos limit = 60 * vpc::ns_per_second) {
        pc.load_program(data.get(), sizeof *data);
        pc.set_time_limit(limit);
        intro::Intro in{*data, state->work, machine};
        try {
            intro::run_intro(in, state->exit_line);
        } catch (const vpc::PowerOff&) {
            stopped = true;
        }
    }

    // Key tests of the frame loop: INT 16h with AH = 01h.
    std::vector<vpc::Nanos> key_tests() const {
        std::vector<vpc::Nanos> t;
        for (const BusEvent& e : bus.events) {
            // For interrupts the recorded value is AX, so shifting by 8 leaves AH; AX = 0100h
            // gives 1, whatever AL holds.
            if (e.kind == BusEvent::Kind::interrupt && e.port_or_vector == 0x16 &&
                (e.value >> 8) == 1) {
                t.push_back(e.time);
            }
        }
        return t;
    }

    // Index of the first recorded event that matches.
    template <class F>
    long find(F match, long from = 0) const {
        for (long i = from; i < long(bus.events.size()); ++i) {
            if (match(bus.events[std::size_t(i)])) return i;
        }
        // No match gives -1, which lets callers test for a missing step as well as for its place.
        return -1;
    }
};

// Matches the whole of AX, for calls where AL matters too, such as 0013h and 0003h. The lambda
// copies its arguments, since it is used after this function has returned.
auto interrupt_call(std::uint8_t vector, std::uint16_t ax) {
    return [=](const BusEvent& e) {
        return e.kind == BusEvent::Kind::interrupt && e.port_or_vector == vector && e.value == ax;
    };
}
// Compares AH alone, for calls whose AL is of no interest.
auto interrupt_function(std::uint8_t vector, std::uint8_t ah) {
    return [=](const BusEvent& e) {
        return e.kind == BusEvent::Kind::interrupt && e.port_or_vector == vector &&
               (e.value >> 8) == ah;
    };
}

TEST(WholeRun, AKeyWaitingBeforeTheFrameLoopEndsItAfterOnePass) {
    IntroRun run;
    run.pc.schedule_key(0, 0x1C0D);
    run.go();
    ASSERT_TRUE(run.pc.terminated());
    // The loop tests for a key once in each pass, so one recorded test means one pass.
    EXPECT_EQ(run.key_tests().size(), 1u);
}

TEST(WholeRun, EndsInTextModeWithTheExitLineACarriageReturnAndCodeZero) {
    IntroRun run;
    run.pc.schedule_key(vpc::ns_per_second, 0x1C0D);
    run.go();
    ASSERT_TRUE(run.pc.terminated());
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.pc.exit_code(), 0);
    // The count covers the whole run, so this also shows that nothing but the carriage return went
    // to standard output.
    ASSERT_EQ(run.host.output_count, 1u);
    EXPECT_EQ(run.host.output_storage[0], 0x0D);

    const vpc::Vga& vga = run.pc.vga();
    EXPECT_EQ(vga.mode, vpc::VideoMode::text);
    intro::ExitLine plain = intro::scrambled_exit_line;
    // XOR with the same key undoes the scrambling; plain is a copy, so the shared constant stays
    // as it was.
    for (std::uint8_t& b : plain) b ^= intro::exit_line_key;
    for (int col = 0; col < 80; ++col) {
        const std::uint8_t ch = vga.text_cells[std::size_t(col) * 2];
        const std::uint8_t attr = vga.text_cells[std::size_t(col) * 2 + 1];
        // The line fills 64 of the 80 columns; the rest of the row must still hold the blanks of
        // the mode set.
        if (col < 64) {
            EXPECT_EQ(ch, plain[std::size_t(col)]) << "column " << col;
        } else {
            EXPECT_EQ(ch, 0x20) << "column " << col;
        }
        EXPECT_EQ(attr, 0x07) << "column " << col;
    }
    for (int cell = 80; cell < 80 * 25; ++cell) {
        ASSERT_EQ(vga.text_cells[std::size_t(cell) * 2], 0x20) << "cell " << cell;
        ASSERT_EQ(vga.text_cells[std::size_t(cell) * 2 + 1], 0x07) << "cell " << cell;
    }
    EXPECT_EQ(std::memcmp(run.state->exit_line.data(), plain.data(), plain.size()), 0)
        << "the exit line stays plain to the end";
}

TEST(WholeRun, KeysTypedAfterTheFirstStayInTheBuffer) {
    IntroRun run;
    run.pc.schedule_key(vpc::ns_per_second, 0x1C0D);
    run.pc.schedule_key(vpc::ns_per_second + 1000, 0x1E61);
    run.pc.schedule_key(vpc::ns_per_second + 2000, 0x3062);
    run.go();
    ASSERT_TRUE(run.pc.terminated());
    // The first key ended the loop and was taken; the two typed 1 and 2 us later remain, the older
    // one in front.
    ASSERT_EQ(run.pc.keys().size(), 2);
    EXPECT_EQ(run.pc.keys().peek(), 0x1E61);
}

// Start-up, the frame loop and shut-down in their order, with the tick handler installed
// only between the mode set and the key.
TEST(WholeRun, StepsComeInTheirOrder) {
    IntroRun run;
    run.pc.schedule_key(vpc::ns_per_second / 2, 0x1C0D);
    run.go();
    ASSERT_TRUE(run.pc.terminated());
    const long mode13 = run.find(interrupt_call(0x10, 0x0013));
    // DOS function 35h reads a vector and 25h sets it; AL = 1Ch is the timer tick vector. The old
    // vector has to be read before it is replaced.
    const long get_vector = run.find(interrupt_call(0x21, 0x351C));
    const long hook = run.find(interrupt_call(0x21, 0x251C));
    // Index 0 written to 3C8h marks the palette load. The search starts at the hook so that an
    // earlier write can't be taken for it.
    const long palette = run.find(
        [](const BusEvent& e) {
            return e.kind == BusEvent::Kind::out && e.port_or_vector == 0x3C8 && e.value == 0;
        },
        hook);
    const long first_pass = run.find(interrupt_function(0x16, 0x01));
    const long take_key = run.find(interrupt_call(0x16, 0x0000));
    // Hooking and unhooking make the same call with the same AX, so the second is found by
    // starting one event past the first.
    const long unhook = run.find(interrupt_call(0x21, 0x251C), hook + 1);
    const long speaker_off = run.find(
        [](const BusEvent& e) { return e.kind == BusEvent::Kind::out && e.port_or_vector == 0x61; },
        unhook);
    const long mode3 = run.find(interrupt_call(0x10, 0x0003));
    // 128 bytes are 64 cells of character and attribute, written in one block at the start of text
    // memory.
    const long exit_line = run.find(
        [](const BusEvent& e) {
            return e.kind == BusEvent::Kind::write && e.value == 0xB8000 && e.length == 128;
        },
        mode3);
    const long cr = run.find(interrupt_call(0x21, 0x0200));
    const long end = run.find(interrupt_call(0x21, 0x4C00));
    const long order[] = {mode13, get_vector,  hook,  palette,   first_pass, take_key,
                          unhook, speaker_off, mode3, exit_line, cr,         end};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        // This catches a step that was not found: its -1 could otherwise pass as being earlier
        // than the next one.
        ASSERT_GE(order[i], 0) << "step " << i << " missing";
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << "step " << i << " out of order";
        }
    }
    // One key taken, and the last thing is the termination.
    EXPECT_EQ(run.find(interrupt_call(0x16, 0x0000), take_key + 1), -1);
    EXPECT_EQ(end, long(run.bus.events.size()) - 1);
}

// Two retrace waits a pass: a pass takes exactly two refreshes, 35.04 passes a second.
TEST(WholeRun, APassOfTheFrameLoopTakesTwoRefreshes) {
    IntroRun run;
    run.data->text_effect = 0;
    run.data->picture_in_effect = 0;
    run.pc.schedule_key(11 * vpc::ns_per_second, 0x1C0D);
    run.go();
    ASSERT_TRUE(run.pc.terminated());
    const std::vector<vpc::Nanos> t = run.key_tests();
    ASSERT_GT(t.size(), 300u);
    // About 28.54 ms, and 1 / 0.028536 s gives the 35.043 passes a second expected below.
    const vpc::Nanos two_refreshes = vpc::retrace_start(2) - vpc::retrace_start(0);
    for (std::size_t i = 1; i < t.size(); ++i) {
        // A tick handled during a pass may delay its key test by the interrupt's few us.
        ASSERT_NEAR(double(t[i] - t[i - 1]), double(two_refreshes), 20000.0) << "pass " << i;
    }
    const double span = double(t.back() - t.front()) / 1e9;
    ASSERT_GE(span, 10.0);
    // n key tests enclose n - 1 passes. Over ten seconds or more, a shift of 20 us at either end
    // hardly changes the average, so the tolerance can be far tighter than for a single pass.
    EXPECT_NEAR(double(t.size() - 1) / span, 35.043, 0.005);
}

TEST(WholeRun, NothingIsAllocatedOnTheHeapDuringARun) {
    OutputHost host;
    vpc::Pc pc(host);
    // The machine sits directly on the PC here, because a recorder's growing event list could add
    // allocations of its own.
    machine::Machine m(pc);
    auto data = std::make_unique<intro::IntroData>(intro::starting_values());
    auto state = std::make_unique<intro::ProgramState>();
    pc.load_program(data.get(), sizeof *data);
    pc.schedule_key(3 * vpc::ns_per_second, 0x1C0D);
    intro::Intro in{*data, state->work, m};
    // Counting starts after the data, state and PC exist and stops before the first expectation,
    // so only run_intro itself is measured.
    allocation_count::allocations = 0;
    allocation_count::counting = true;
    intro::run_intro(in, state->exit_line);
    allocation_count::counting = false;
    EXPECT_TRUE(pc.terminated());
    EXPECT_EQ(allocation_count::allocations.load(), 0);
}

TEST(WholeRun, TheProgramHoldsTheExitLineScrambled) {
    std::ifstream in(std::string(MARQUEE_BINARY_DIR) + "/app/marquee", std::ios::binary);
    ASSERT_TRUE(in) << "the marquee program is built before the tests";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string scrambled(intro::scrambled_exit_line.begin(), intro::scrambled_exit_line.end());
    std::string plain = scrambled;
    for (char& c : plain) c = char(c ^ char(intro::exit_line_key));
    // Finding the scrambled form shows that the right file was read; without that, the absence of
    // the plain text would prove nothing.
    EXPECT_NE(bytes.find(scrambled), std::string::npos);
    EXPECT_EQ(bytes.find(plain), std::string::npos);
}

}  // namespace
