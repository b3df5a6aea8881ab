// The machine services over the virtual PC: each does what its callers rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "machine/virtual/rom_fonts.hpp"
#include "machine/virtual/timing.hpp"

namespace {

// Each machine service is called on a virtual PC and its effect is read from the PC's own
// registers, memory, clock and tick count. Every fixture test gets a new host, Pc and Machine,
// where the machine drives the PC and the PC passes DOS output to the host. Time is the PC's
// virtual time, which moves on with the operations carried out, so the time bounds don't depend on
// the speed of the computer running the tests. The formula for delays is also checked by itself,
// without a PC.
struct OutputHost : vpc::Host {
    std::vector<std::uint8_t> output;
    void standard_output(std::uint8_t c) override { output.push_back(c); }
};

struct Fixture : ::testing::Test {
    // Declaration order matters: pc is built on host, and m on pc.
    OutputHost host;
    vpc::Pc pc{host};
    machine::Machine m{pc};
};

using Services = Fixture;

TEST_F(Services, DelayWaitsForTheStatedNumberOfTickChanges) {
    struct Case {
        std::uint16_t hundredths;
        std::uint32_t changes;
    };
    // The count is (hundredths + 6) * 182 / 1000, rounded down. 4 gives 1820 / 1000 = 1 and 5
    // gives 2002 / 1000 = 2, the first step up. From 65529 on the sum is held at 65535, so the
    // last values agree.
    const Case cases[] = {{0, 1},    {1, 1},      {4, 1},         {5, 2},         {10, 2},
                          {100, 19}, {1000, 183}, {65528, 11927}, {65529, 11927}, {65535, 11927}};
    for (const Case& c : cases) {
        const std::uint32_t before = pc.tick_count();
        m.delay_hundredths(c.hundredths);
        EXPECT_EQ(pc.tick_count() - before, c.changes) << "delay of " << c.hundredths;
    }
}

TEST(DelayTicks, MatchesTheFormulaOverTheWholeDomain) {
    // The counter is 32 bits wide because a 16-bit one would wrap to 0 after 65535 and the loop
    // would never end.
    for (std::uint32_t h = 0; h <= 65535; ++h) {
        const std::uint64_t capped = std::min<std::uint64_t>(h + 6, 65535);
        const std::uint64_t expected = std::max<std::uint64_t>(capped * 182 / 1000, 1);
        ASSERT_EQ(machine::delay_ticks(std::uint16_t(h)), expected) << h;
    }
}

TEST_F(Services, DelayOfZeroStillWaitsForOneChange) {
    const vpc::Nanos start = pc.now();
    m.delay_hundredths(0);
    EXPECT_GT(pc.now(), start);
    // At most one full tick period, plus 100 us for the work around the wait.
    EXPECT_LE(pc.now() - start, vpc::tick_time(2) - vpc::tick_time(1) + 100000);
}

TEST_F(Services, SetToneLoadsChannelTwoInModeThree) {
    // 19 is the lowest whole frequency whose divisor fits 16 bits: 1193180 / 19 = 62798, while 18
    // would give 66287.
    for (std::uint16_t hz : {19, 440, 65535}) {
        m.set_tone(hz);
        EXPECT_EQ(pc.pit().divisor, 1193180 / hz) << hz;
        EXPECT_EQ(pc.pit().mode, 3);
        // Access 3 means that the divisor goes in as low byte, then high byte.
        EXPECT_EQ(pc.pit().access, 3);
    }
    EXPECT_EQ(machine::tone_divisor(19), 62798);
    EXPECT_EQ(machine::tone_divisor(440), 2711);
    EXPECT_EQ(machine::tone_divisor(65535), 18);
}

TEST_F(Services, SpeakerSwitchesOnlyBitsZeroAndOne) {
    // The values use only bits 2 and 3, so switching off must give back exactly the starting
    // value; 04h becomes 07h and then 04h again.
    for (std::uint8_t other : {0x00, 0x04, 0x08, 0x0C}) {
        pc.out(0x61, other);
        m.speaker_on();
        EXPECT_EQ(pc.in(0x61), other | 0x03);
        m.speaker_off();
        EXPECT_EQ(pc.in(0x61), other);
    }
}

TEST_F(Services, FontPlaneRoundTripsAndLeavesTextAccess) {
    std::vector<std::uint8_t> font(machine::font_plane_size);
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = std::uint8_t(i * 7 + 3);
    m.write_font_plane(font.data());
    std::vector<std::uint8_t> back(machine::font_plane_size);
    m.read_font_plane(back.data());
    EXPECT_EQ(back, font);

    const vpc::Vga& vga = pc.vga();
    // These are the text mode settings: writes to planes 0 and 1, odd/even addressing, and the
    // memory window at B8000h. Left on the font plane, later text writes would land in the glyphs.
    EXPECT_EQ(vga.seq[2], 0x03);
    EXPECT_EQ(vga.seq[4], 0x03);
    EXPECT_EQ(vga.gc[5], 0x10);
    EXPECT_EQ(vga.gc[6], 0x0E);
    EXPECT_EQ(vga.gc[4], 0x00);
    // Text access: B800h reaches the cells again.
    const std::uint8_t cell[2] = {'A', 0x1E};
    m.write_memory(machine::text_screen_address, cell, 2);
    EXPECT_EQ(vga.text_cells[0], 'A');
    EXPECT_EQ(vga.text_cells[1], 0x1E);
}

TEST_F(Services, WaitRetraceReturnsAtOnceWhileARetraceIsOn) {
    m.wait_retrace();
    // The first wait must end inside a retrace, or the second one would test nothing.
    ASSERT_TRUE(vpc::retrace_on(pc.now()));
    const vpc::Nanos on = pc.now();
    m.wait_retrace();
    EXPECT_LE(pc.now() - on, 1000) << "one port read, no wait for the next retrace";
}

TEST_F(Services, RetraceLastsTwoLinesOfEightHundredDots) {
    m.wait_retrace();
    const vpc::Nanos start = pc.now();
    // Bit 3 of port 3DAh is the retrace flag. Each read moves the virtual clock on, which is what
    // lets this empty loop end.
    while (pc.in(0x3DA) & 0x08) {
    }
    const vpc::Nanos length = pc.now() - start;
    // 1600 dots at 25.175 MHz are 63.56 us; reads come 1 us apart.
    EXPECT_GE(length, 62000);
    EXPECT_LE(length, 65000);
    // The next retrace starts one refresh after the last.
    m.wait_retrace();
    // A refresh is 449 lines of 800 dots: 359200 / 25.175 MHz = 14268.123 us. The tolerance leaves
    // room for the 1 us steps of polling.
    EXPECT_NEAR(double(pc.now() - start), 14268123.0, 2000.0);
}

TEST_F(Services, ModeSetsClearTheScreenAndLoadTheirTables) {
    m.set_video_mode(machine::mode_graphics);
    // A reference, so the checks after the second mode set see the new state through the same
    // name.
    const vpc::Vga& vga = pc.vga();
    EXPECT_EQ(vga.mode, vpc::VideoMode::graphics);
    for (std::size_t i = 0; i < 64000; ++i) ASSERT_EQ(vga.frame_buffer[i], 0) << i;
    std::uint8_t rgb[3];
    m.read_palette_entry(15, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{63, 63, 63}));
    m.read_palette_entry(32, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{0, 0, 63}));
    m.read_palette_entry(255, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{0, 0, 0}));

    m.set_video_mode(machine::mode_text);
    EXPECT_EQ(vga.mode, vpc::VideoMode::text);
    for (int cell = 0; cell < 80 * 25; ++cell) {
        ASSERT_EQ(vga.text_cells[cell * 2], 0x20);
        ASSERT_EQ(vga.text_cells[cell * 2 + 1], 0x07);
    }
    for (int c = 0; c < 256; ++c) {
        // Plane 2 gives each glyph 32 bytes, but the ROM font packs them at 16: code 41h is at
        // 820h in the plane and at 410h in the font.
        ASSERT_EQ(std::memcmp(vga.plane2.data() + c * 32, vpc::rom_font_8x16.data() + c * 16, 16),
                  0);
    }
    // Light grey (attribute 7) and the brown of attribute 6 through the attribute map.
    m.read_palette_entry(vga.attribute_map[7], rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{42, 42, 42}));
    // Attribute colours go through the attribute map to a DAC entry. Brown has its green halved to
    // 21; with 42 it would be dark yellow.
    m.read_palette_entry(vga.attribute_map[6], rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{42, 21, 0}));
}

TEST_F(Services, RomFontPointsAtTheCharacterSets) {
    struct Case {
        std::uint8_t selector;
        const std::uint8_t* bytes;
        std::size_t size;
    };
    // The selectors are those of the BIOS font call: 3 for 8x8, 2 for 8x14 and 6 for 8x16.
    const Case cases[] = {{3, vpc::rom_font_8x8.data(), vpc::rom_font_8x8.size()},
                          {2, vpc::rom_font_8x14.data(), vpc::rom_font_8x14.size()},
                          {6, vpc::rom_font_8x16.data(), vpc::rom_font_8x16.size()}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> got(c.size);
        m.read_far(m.rom_font(c.selector), got.data(), std::uint32_t(got.size()));
        EXPECT_EQ(std::memcmp(got.data(), c.bytes, c.size), 0) << int(c.selector);
    }
}

TEST_F(Services, PaletteRangeAndReadBack) {
    std::uint8_t rgb[6] = {1, 2, 3, 60, 61, 62};
    // Entries 254 and 255 fill bytes 762 to 767, so the range ends exactly at the end of the
    // table.
    m.set_palette_range(254, 2, rgb);
    std::vector<std::uint8_t> all(768);
    m.read_palette(all.data());
    EXPECT_EQ(std::memcmp(all.data() + 254 * 3, rgb, 6), 0);
    const std::uint8_t one[3] = {9, 8, 7};
    m.write_palette_entry(3, one);
    std::uint8_t back[3];
    m.read_palette_entry(3, back);
    EXPECT_EQ(std::memcmp(back, one, 3), 0);
}

TEST_F(Services, ScreenOffSetsOnlyBitFiveOfClockingMode) {
    // Index 1 at 3C4h selects the clocking mode register, and 3C5h sets it to 01h. Bit 5 is 20h,
    // hence 21h with the screen off and 01h again afterwards.
    pc.out(0x3C4, 1);
    pc.out(0x3C5, 0x01);
    m.screen_off();
    EXPECT_EQ(pc.vga().seq[1], 0x21);
    EXPECT_EQ(pc.current_frame().kind, vpc::Frame::Kind::blank);
    m.screen_on();
    EXPECT_EQ(pc.vga().seq[1], 0x01);
    EXPECT_EQ(pc.current_frame().kind, vpc::Frame::Kind::text);
}

TEST_F(Services, KeysWaitInTheBufferUntilRead) {
    EXPECT_FALSE(m.key_ready());
    pc.type_key(0x1E61);
    pc.type_key(0x3062);
    EXPECT_TRUE(m.key_ready());
    EXPECT_TRUE(m.key_ready()) << "testing leaves the key in the buffer";
    // A key is its scan code in the high byte and its character in the low one: 1E61h is the key A
    // with 'a'. Keys come out in the order typed.
    EXPECT_EQ(m.read_key(), 0x1E61);
    EXPECT_EQ(m.read_key(), 0x3062);
    EXPECT_FALSE(m.key_ready());
}

TEST_F(Services, ReadKeyWaitsForAScheduledKey) {
    pc.schedule_key(500'000'000, 0x1C0D);
    EXPECT_EQ(m.read_key(), 0x1C0D);
    EXPECT_GE(pc.now(), 500'000'000);
    // The upper bound shows that the wait ends soon after the key arrives; the 20 ms leave room
    // for polling.
    EXPECT_LT(pc.now(), 520'000'000);
}

TEST_F(Services, HookAndUnhookPutTheOldVectorBack) {
    const std::uint32_t original = pc.vector(0x1C);
    int calls = 0;
    // The lambda captures nothing, so it can serve as a plain function pointer; the counter
    // reaches it through the context pointer and must live until the unhook.
    m.hook_tick([](void* c) { ++*static_cast<int*>(c); }, &calls);
    EXPECT_NE(pc.vector(0x1C), original);
    m.delay_hundredths(100);
    EXPECT_EQ(calls, 19);
    m.unhook_tick();
    EXPECT_EQ(pc.vector(0x1C), original);
    m.delay_hundredths(100);
    // Another 19 ticks have passed, but the count stands still, so the handler is really out of
    // the chain.
    EXPECT_EQ(calls, 19);
}

TEST_F(Services, WriteCharAndTerminateReachDos) {
    m.write_char(0x0D);
    m.write_char('A');
    m.terminate(3);
    EXPECT_EQ(host.output, (std::vector<std::uint8_t>{0x0D, 'A'}));
    // In these tests terminate returns to its caller, and the end of the program is seen only as
    // state of the PC.
    EXPECT_TRUE(pc.terminated());
    EXPECT_EQ(pc.exit_code(), 3);
}

// A tick that comes due with interrupts disabled runs once they are enabled, once for each
// tick, and never inside an operation.
TEST_F(Services, TicksWaitWhileInterruptsAreDisabled) {
    // The handler's context: it needs the PC to read the time of each call and the list to store
    // it.
    struct Seen {
        vpc::Pc* pc;
        std::vector<vpc::Nanos> times;
    } seen{&pc, {}};
    m.hook_tick(
        [](void* c) {
            auto* s = static_cast<Seen*>(c);
            s->times.push_back(s->pc->now());
        },
        &seen);
    m.disable_interrupts();
    const std::uint32_t ticks_before = pc.tick_count();
    // 180 ms hold 3.28 tick periods of 54.9 ms, so three or four could fall due depending on where
    // the stretch begins. Work added before this line could change the count.
    m.ram_work(6'000'000);  // 180 ms of block moves: three ticks come due
    EXPECT_TRUE(seen.times.empty());
    EXPECT_EQ(pc.tick_count(), ticks_before) << "INT 08h itself waits for the flag";
    const vpc::Nanos enabled_at = pc.now();
    m.enable_interrupts();
    EXPECT_EQ(seen.times.size(), 3u);
    for (vpc::Nanos t : seen.times) EXPECT_GE(t, enabled_at);
    EXPECT_EQ(pc.tick_count(), ticks_before + 3);

    // With interrupts enabled a long operation still finishes before its ticks run.
    seen.times.clear();
    const vpc::Nanos start = pc.now();
    m.ram_work(6'000'000);
    // ram_work takes 30 ns a unit, so 6,000,000 units give 180 ms. Ticks falling due on the way
    // may not be handled before this moment.
    const vpc::Nanos end = start + 6'000'000 * 30;
    ASSERT_EQ(seen.times.size(), 3u);
    for (vpc::Nanos t : seen.times) EXPECT_GE(t, end);
}

TEST_F(Services, ReadTicksDisablesInterruptsAroundTheRead) {
    // Ten tick changes go by first, from 56 * 182 / 1000, so the count read has moved.
    m.delay_hundredths(50);
    EXPECT_EQ(m.read_ticks(), pc.tick_count());
    // The read has to leave interrupts enabled again; otherwise later ticks would stay pending and
    // the tick count would stand still.
    EXPECT_TRUE(pc.interrupts_enabled());
}

}  // namespace
