// The test tune and its data set: within the song limits, with rests and several
// articulations, a script that switches it, and a whole run that plays it as written.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "frontends/session.hpp"
#include "intro/embedded.hpp"
#include "machine/virtual/timing.hpp"
#include "tests/music/fixture.hpp"

namespace {

using tune_data::Note;

TEST(TestTune, KeepsTheSongLimits) {
    const std::vector<Note> t = tune_data::theme();
    int notes = 0, rests = 0;
    std::set<int> articulations;
    for (const Note& n : t) {
        EXPECT_LE(n.octave, 8);
        EXPECT_LE(n.articulation, 10);
        EXPECT_LT(n.duration, 48 * 256);
        if (n.pitch_code >= 1 && n.pitch_code <= 12) {
            ++notes;
            articulations.insert(n.articulation);
        } else {
            ++rests;
        }
    }
    EXPECT_GE(notes, 60);
    EXPECT_GE(rests, 1);
    EXPECT_GE(articulations.size(), 3u);
    auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
    tune_data::write_tune_data(*data, false);
    EXPECT_EQ(data->song[20] | data->song[21] << 8, int(t.size()));
}

TEST(TestTune, ScriptSwitchesTheMusic) {
    const std::string s = tune_data::script();
    ASSERT_LE(s.size(), intro::scroll_text_size);
    const std::size_t on = s.find("[M 1]"), off = s.find("[M 0]"), again = s.find("[M 1]", on + 1),
                      top = s.find("[M 2]"), end = s.find(intro::end_marker);
    ASSERT_EQ(on, 0u);
    ASSERT_NE(off, std::string::npos);
    ASSERT_NE(again, std::string::npos);
    ASSERT_NE(top, std::string::npos);
    EXPECT_LT(off, again);
    EXPECT_LT(again, top);
    EXPECT_LT(top, end);
    // At 8.75 characters a second: off after some 12 s of tune, on 3 s later.
    EXPECT_GE(off, 100u);
    EXPECT_GE(again - off, 25u);
}

// A whole run with the music switched on from the start: each note of the tune, in order,
// starts at its tick with its tone and sounds for its gate, as read from the speaker events.
TEST(TestTune, WholeRunPlaysTheTuneAsWritten) {
    music_test::SpeakerHost host;
    vpc::Pc pc(host);
    auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
    tune_data::write_tune_data(*data, true);
    // No script commands in this run: it checks the sequencer alone.
    data->scroll_text.fill(0);
    std::memcpy(data->scroll_text.data(), intro::end_marker, 5);
    pc.set_time_limit(vpc::ns_per_second * 45);
    auto state = std::make_unique<intro::ProgramState>();
    frontends::run_intro_on(pc, *data, *state);

    // Sounding stretches: from an event that turns the speaker on to the next that turns it off.
    struct Stretch {
        vpc::Nanos start, end;
        std::uint16_t divisor;
    };
    std::vector<Stretch> heard;
    for (const auto& seen : host.seen) {
        const bool on = seen.event.port_b == 0x03;
        if (on && (heard.empty() || heard.back().end >= 0)) {
            heard.push_back(Stretch{seen.event.time, -1, seen.event.divisor});
        } else if (!on && !heard.empty() && heard.back().end < 0) {
            heard.back().end = seen.event.time;
        }
    }
    // The handler runs at a tick or as soon after it as the main flow lets interrupts in, always
    // within the tick: the tick of an event is its time in whole tick periods.
    auto tick_of = [](vpc::Nanos t) {
        return std::int64_t(static_cast<__int128>(t) * vpc::pit_hz /
                            (vpc::pit_cycles_per_tick * vpc::ns_per_second));
    };
    const std::vector<Note> tune = tune_data::theme();
    std::size_t h = 0;
    std::int64_t expected_start = -1;
    for (const Note& n : tune) {
        const int length = n.duration / 48;
        if (n.pitch_code >= 1 && n.pitch_code <= 12) {
            ASSERT_LT(h, heard.size());
            const Stretch& s = heard[h++];
            const std::uint32_t hz = music::tone_hz(std::uint8_t(n.pitch_code - 1), n.octave);
            EXPECT_EQ(s.divisor, music_test::divisor_for(hz)) << "note " << h;
            const std::int64_t start = tick_of(s.start);
            if (expected_start >= 0) {
                EXPECT_EQ(start, expected_start) << "note " << h;
            }
            const int gate = std::max(1, length * (10 - n.articulation) / 10);
            if (s.end >= 0) {
                EXPECT_EQ(tick_of(s.end) - start, gate) << "note " << h;
            }
            expected_start = start + length;
        } else if (expected_start >= 0) {
            expected_start += length;
        }
    }
    EXPECT_EQ(h, 62u) << "the whole tune within the run";
}

}  // namespace
