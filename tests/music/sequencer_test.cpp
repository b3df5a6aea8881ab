// The speaker sequencer tick by tick: pitches, note and gate lengths, rests, looping, the
// music command's effects, data outside the song limits, and the order of shut-down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frontends/session.hpp"
#include "intro/embedded.hpp"
#include "machine/virtual/timing.hpp"
#include "tests/music/fixture.hpp"
#include "tests/support/recording_bus.hpp"

namespace {

using music_test::divisor_for;
using music_test::Heard;
using music_test::Sequencer;
using tune_data::Note;

constexpr std::uint8_t A = 10, B = 12;

// A marker note after the note under test, so the tick at which the next note starts shows.
constexpr Note marker{4, 1, 0, 480};  // C of octave 4, 523 Hz
const std::uint16_t marker_divisor = divisor_for(523);

TEST(NotePitch, EveryNoteIsTheRoundedEqualTemperedTone) {
    for (int octave = 0; octave <= 8; ++octave) {
        // C of the octave: 440 Hz is A of octave 3, nine semitones above its C.
        const double c_hz = 440.0 * std::pow(2.0, (octave - 3) - 9.0 / 12.0);
        const std::uint32_t base = std::uint32_t(std::lround(c_hz));
        for (int k = 0; k < 12; ++k) {
            const std::uint32_t factor = std::uint32_t(std::floor(std::pow(2.0, k / 12.0) * 10000));
            EXPECT_EQ(music::tone_hz(std::uint8_t(k), std::uint8_t(octave)), factor * base / 10000)
                << "octave " << octave << " semitone " << k;
        }
    }
}

TEST(NotePitch, NamedNotesReachThePit) {
    struct Case {
        std::uint8_t octave, pitch_code;
        std::uint32_t hz;
    };
    const Case cases[] = {
        {3, A, 440}, {0, 1, 33}, {8, B, 18877u * 8372u / 10000u},  // the highest tone
    };
    for (const Case& c : cases) {
        Sequencer s;
        s.play({Note{c.octave, c.pitch_code, 0, 480}});
        const Heard h = s.tick();
        EXPECT_TRUE(h.sounding);
        EXPECT_EQ(h.divisor, divisor_for(c.hz)) << c.hz << " Hz";
        EXPECT_EQ(s.pc.pit().mode, 3);
    }
    EXPECT_EQ(18877u * 8372u / 10000u, 15803u);
}

// Ticks that sound, of the note under test, and the tick at which the marker note starts.
TEST(NoteTiming, LengthGateAndRests) {
    struct Case {
        const char* what;
        Note note;
        int sounding;  // ticks from the note's start
        int length;    // ticks until the marker note starts
    };
    const Case cases[] = {
        {"480, articulation 0", {3, A, 0, 480}, 10, 10},
        {"480, articulation 5", {3, A, 5, 480}, 5, 10},
        {"480, articulation 10", {3, A, 10, 480}, 1, 10},
        {"47: shorter than a tick", {3, A, 0, 47}, 1, 1},
        {"47, articulation 10", {3, A, 10, 47}, 1, 1},
        {"527: the 48ths beyond whole ticks are dropped", {3, A, 0, 527}, 10, 10},
        {"a rest, pitch code 0", {5, 0, 3, 480}, 0, 10},
        {"a rest, pitch code 13", {3, 13, 0, 96}, 0, 2},
        {"a rest, pitch code 15", {8, 15, 10, 480}, 0, 10},
    };
    for (const Case& c : cases) {
        Sequencer s;
        s.play({c.note, marker});
        const std::vector<Heard> heard = s.ticks(c.length + 1);
        const bool rest = c.note.pitch_code == 0 || c.note.pitch_code > 12;
        const Heard tone{true,
                         rest ? std::uint16_t(0)
                              : divisor_for(music::tone_hz(c.note.pitch_code - 1, c.note.octave))};
        for (int t = 0; t < c.length; ++t) {
            if (t < c.sounding) {
                EXPECT_EQ(heard[std::size_t(t)], tone) << c.what << ", tick " << t + 1;
            } else {
                EXPECT_FALSE(heard[std::size_t(t)].sounding) << c.what << ", tick " << t + 1;
            }
        }
        EXPECT_EQ(heard.back(), (Heard{true, marker_divisor})) << c.what;
        EXPECT_EQ(s.work->music.note_index, 1) << c.what;
    }
}

TEST(NoteTiming, OneNoteSongRepeatsAtTheTickItEnds) {
    Sequencer s;
    s.play({Note{3, A, 5, 480}});
    const std::vector<Heard> heard = s.ticks(21);
    for (int t = 0; t < 21; ++t) {
        // Sounds on ticks 1-5, 11-15, 21: the note starts again at ticks 11 and 21.
        const bool expected = (t % 10) < 5;
        EXPECT_EQ(heard[std::size_t(t)].sounding, expected) << "tick " << t + 1;
    }
    EXPECT_EQ(s.work->music.note_index, 0);
    // Each start programs the tone anew.
    int loads = 0;
    for (const auto& seen : s.host.seen) loads += seen.event.reloaded;
    EXPECT_EQ(loads, 3);
}

TEST(NoteTiming, TheTuneLoopsAfterItsLastNote) {
    Sequencer s;
    const Note c4{4, 1, 0, 48}, d4{4, 3, 0, 48}, e4{4, 5, 0, 48};
    s.play({c4, d4, e4});
    const std::vector<Heard> heard = s.ticks(7);
    // 10000 x 523, 11224 x 523 and 12599 x 523, over 10000, rounded down.
    const std::uint16_t expected[] = {divisor_for(523), divisor_for(587), divisor_for(658)};
    for (int t = 0; t < 7; ++t) {
        EXPECT_EQ(heard[std::size_t(t)], (Heard{true, expected[t % 3]})) << "tick " << t + 1;
    }
}

// The music command with 2 at tick 3 of a 10-tick note: the 7 ticks left are silent, then the
// first note of the song comes.
TEST(MusicCommand, RestartLetsTheNoteRunOutInSilence) {
    Sequencer s;
    const Note first{3, A, 0, 480};
    const Note second{4, 1, 0, 480};
    s.play({first, second});
    s.ticks(10);  // the first note
    s.ticks(3);   // ticks 1-3 of the second
    ASSERT_EQ(s.work->music.note_index, 1);
    s.command_restart();
    const std::vector<Heard> heard = s.ticks(8);
    for (int t = 0; t < 7; ++t) EXPECT_FALSE(heard[std::size_t(t)].sounding) << t;
    EXPECT_EQ(heard[7], (Heard{true, divisor_for(440)}));
    EXPECT_EQ(s.work->music.note_index, 0);
}

// The music command with 0 and later 1 during a note: the counters stand still while it is
// off, the rest of the note passes in silence, then the next note plays as usual.
TEST(MusicCommand, OffThenOnSilencesTheRestOfTheNote) {
    Sequencer s;
    s.play({Note{3, A, 0, 480}, marker});
    const std::vector<Heard> before = s.ticks(3);
    for (const Heard& h : before) EXPECT_TRUE(h.sounding);
    s.command_switch(0);
    const intro::MusicState held = s.work->music;
    for (const Heard& h : s.ticks(4)) EXPECT_FALSE(h.sounding);
    EXPECT_EQ(s.work->music.tick_count, held.tick_count);
    EXPECT_EQ(s.work->music.note_index, held.note_index);
    s.command_switch(1);
    const std::vector<Heard> after = s.ticks(8);
    for (int t = 0; t < 7; ++t) EXPECT_FALSE(after[std::size_t(t)].sounding) << t;
    EXPECT_EQ(after[7], (Heard{true, marker_divisor}));
}

TEST(MusicCommand, OnWhilePlayingChangesNothing) {
    Sequencer a, b;
    a.play({Note{3, A, 5, 480}, marker});
    b.play({Note{3, A, 5, 480}, marker});
    a.ticks(4);
    b.ticks(4);
    b.command_switch(1);
    EXPECT_EQ(a.ticks(12), b.ticks(12));
}

// With the shipped data (no notes, music off), and with the record's starting values, every
// tick switches the speaker off and nothing else: no tone is programmed, no counter moves.
// Here the handler runs from the virtual PC's own timer interrupt, installed as the driver
// installs it.
TEST(ShippedData, EveryTickOnlySwitchesTheSpeakerOff) {
    const intro::IntroData* sources[] = {&intro::embedded_image.data, nullptr};
    for (const intro::IntroData* source : sources) {
        music_test::SpeakerHost host;
        vpc::Pc pc(host);
        auto data = std::make_unique<intro::IntroData>(source ? *source : intro::starting_values());
        pc.load_program(data.get(), sizeof *data);
        test_support::RecordingBus bus(pc);
        machine::Machine m(bus);
        auto work = std::make_unique<intro::WorkAreas>();
        intro::Intro in{*data, *work, m};
        ASSERT_EQ(data->music_on, 0);
        music::init_song(in);
        EXPECT_EQ(work->music.note_count, 0);
        m.hook_tick(music::music_tick_handler, &in);
        bus.events.clear();
        const std::int64_t ticks_before = pc.ticks_run();
        for (int i = 0; i < 40; ++i) m.delay_hundredths(0);
        ASSERT_GE(pc.ticks_run() - ticks_before, 40);
        int offs = 0;
        for (const test_support::BusEvent& e : bus.events) {
            if (e.kind != test_support::BusEvent::Kind::out) continue;
            EXPECT_EQ(e.port_or_vector, 0x61);
            EXPECT_EQ(e.value & 0x03u, 0u);
            EXPECT_FALSE(e.interrupts_enabled) << "the handler runs with interrupts disabled";
            ++offs;
        }
        EXPECT_GE(offs, 40);
        const intro::MusicState start{};
        EXPECT_EQ(work->music.tick_count, start.tick_count);
        EXPECT_EQ(work->music.note_index, start.note_index);
        EXPECT_EQ(work->music.gate_ticks, start.gate_ticks);
        EXPECT_EQ(work->music.length_ticks, start.length_ticks);
        EXPECT_TRUE(host.seen.empty()) << "the speaker was already off";
        m.unhook_tick();
    }
}

// Outside the song limits: nothing hangs, nothing past the Song slot is read, and each case
// gets its chosen harmless behaviour.
TEST(OutOfContract, EmptySongSwitchedOnStaysSilent) {
    Sequencer s;
    s.play({});
    for (const Heard& h : s.ticks(50)) EXPECT_FALSE(h.sounding);
    EXPECT_EQ(s.work->music.note_index, 0xFFFF);
    for (const auto& seen : s.host.seen) EXPECT_FALSE(seen.event.reloaded);
}

TEST(OutOfContract, BadRecordsAreRestsOrClamped) {
    struct Case {
        const char* what;
        Note note;
        int sounding;
        int length;
    };
    const Case cases[] = {
        {"octave 9: a rest of its length", {9, A, 0, 480}, 0, 10},
        {"octave 255: a rest of its length", {255, 1, 0, 96}, 0, 2},
        {"articulation 11: as 10", {3, A, 11, 480}, 1, 10},
        {"articulation 15: as 10", {3, A, 15, 480}, 1, 10},
        {"duration 48 x 256: held to 255 ticks", {3, A, 0, 48 * 256}, 255, 255},
        {"duration 65535: held to 255 ticks", {3, A, 5, 65535}, 127, 255},
    };
    for (const Case& c : cases) {
        Sequencer s;
        s.play({c.note, marker});
        const std::vector<Heard> heard = s.ticks(c.length + 1);
        int sounding = 0;
        for (int t = 0; t < c.length; ++t) sounding += heard[std::size_t(t)].sounding;
        EXPECT_EQ(sounding, c.sounding) << c.what;
        for (int t = 0; t < c.sounding; ++t) EXPECT_TRUE(heard[std::size_t(t)].sounding) << c.what;
        EXPECT_EQ(heard.back(), (Heard{true, marker_divisor})) << c.what;
    }
}

TEST(OutOfContract, CountBeyondTheSlotWrapsAtTheLastRecordThatFits) {
    Sequencer s;
    // Every record a one-tick note; the count says 65535.
    std::vector<Note> notes(music::max_note_count, Note{3, A, 0, 48});
    notes.back() = Note{4, 1, 0, 48};
    s.play(notes);
    s.data->song[20] = 0xFF;
    s.data->song[21] = 0xFF;
    music::init_song(s.in);
    // The bytes after the slot (the scroller settings) must never be taken as notes.
    std::uint16_t highest = 0;
    for (int t = 0; t < music::max_note_count + 5; ++t) {
        const Heard h = s.tick();
        highest = std::max(highest, s.work->music.note_index);
        EXPECT_TRUE(h.sounding) << t;
        if (t == music::max_note_count - 1) {
            EXPECT_EQ(h.divisor, marker_divisor);
        }
    }
    EXPECT_EQ(highest, music::max_note_count - 1);
    EXPECT_EQ(s.work->music.note_index, 4);
}

// Shut-down: the handler is removed before the speaker is switched off, so no tick can switch
// it on again, and nothing sounds once the run is over.
TEST(ShutDown, HandlerIsGoneBeforeTheLastSpeakerOff) {
    music_test::SpeakerHost host;
    vpc::Pc pc(host);
    host.pc = &pc;
    const std::uint32_t original_vector = pc.vector(0x1C);
    auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
    // A note that never lets the gate go, so the speaker is on whenever the run ends.
    tune_data::write_song(data->song, {Note{3, A, 0, 48 * 200}});
    data->music_on = 1;
    data->text_effect = 0;
    pc.schedule_key(vpc::ns_per_second * 3, 0x1C0D);
    pc.set_time_limit(vpc::ns_per_second * 30);
    auto state = std::make_unique<intro::ProgramState>();
    const frontends::RunResult r = frontends::run_intro_on(pc, *data, *state);
    ASSERT_TRUE(r.terminated);
    ASSERT_FALSE(host.seen.empty());
    bool sounded = false;
    for (const auto& seen : host.seen) sounded |= (seen.event.port_b == 0x03);
    EXPECT_TRUE(sounded);
    const auto& last = host.seen.back();
    EXPECT_EQ(last.event.port_b & 0x03, 0);
    EXPECT_EQ(last.tick_vector, original_vector) << "the handler was still installed";
    EXPECT_EQ(pc.port_b() & 0x03, 0);
    EXPECT_EQ(pc.vector(0x1C), original_vector);
}

}  // namespace
