// The speaker as sound: channel 2's mode 3 wave, the band-limited steps and the small speaker,
// checked on the samples (pitch, aliasing, silence, determinism), and the WAV of a whole run.
#include "machine/virtual/speaker_audio.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontends/headless/renderer.hpp"
#include "intro/embedded.hpp"
#include "tests/audio/fourier.hpp"
#include "tests/music/tune.hpp"

namespace fs = std::filesystem;

namespace {

using vpc::Channel2Wave;
using vpc::PitCycles;
using vpc::SpeakerAudio;

constexpr double rate = SpeakerAudio::sample_rate;
constexpr vpc::Nanos ms = 1000000;

// ---------------------------------------------------------------------------------------
// Mode 3

struct Input {
    PitCycles at;
    // Bit 0 is the gate of channel 2 and bit 1 the data bit; the wave reaches the cone only with
    // both set, so 3 is on, 1 is gate alone and 2 is data alone.
    std::uint8_t port_b;
    std::uint16_t divisor;
    // True when this input loads the count. An input that only changes port_b repeats the count in
    // force and leaves this false.
    bool reloaded;
};
struct Step {
    PitCycles at;
    bool cone;
    // Lets EXPECT_EQ compare whole vectors of steps, both time and cone position.
    bool operator==(const Step&) const = default;
};

// The cone steps that the inputs give before PIT edge `until`.
std::vector<Step> steps(const std::vector<Input>& inputs, PitCycles until) {
    // Runs the wave as an event loop: each turn takes the earlier of the wave's next toggle and
    // the next input. The inputs must be in ascending order of time, since they are taken one by
    // one without sorting.
    Channel2Wave w;
    std::vector<Step> out;
    std::size_t next = 0;
    for (;;) {
        const PitCycles t = w.next_toggle();
        // Once the inputs run out, e is never, so the toggle branch is taken and inputs is not
        // read past its end.
        const PitCycles e = next < inputs.size() ? inputs[next].at : Channel2Wave::never;
        // The limit is exclusive: to see a step at 116, a case needs an `until` of 117. This is
        // also the way out when neither a toggle nor an input is left.
        if (std::min(t, e) >= until) break;
        // On a tie the toggle goes first, so a half cycle that ends on an input's edge is complete
        // before the input applies.
        if (t <= e) {
            // The output can toggle without moving the cone, as it does with the data bit clear;
            // only a real movement is recorded.
            if (w.toggle()) out.push_back(Step{t, w.cone()});
        } else {
            const Input& in = inputs[next++];
            if (w.apply(in.at, in.port_b, in.divisor, in.reloaded))
                out.push_back(Step{e, w.cone()});
        }
    }
    return out;
}

TEST(Mode3, HalfCyclesGateAndReload) {
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        PitCycles until;
        std::vector<Step> expected;
    };
    // In the first case the count 8 is loaded at 10 with the gate low, and the gate opens at 100:
    // high for 4 edges, then low for 4, so the cone moves at 100, 104, 108, 112 and 116. A count
    // loaded in mid-cycle shows the other rule: 4 loaded at 102 leaves the half that ends at 104
    // alone, and the halves after it last 2 edges. Where `until` is 200, the long wait shows that
    // no further step follows.
    const std::vector<Case> cases = {
        {"even count: n/2 high, n/2 low, high first",
         {{10, 0, 8, true}, {100, 3, 8, false}},
         117,
         {{100, true}, {104, false}, {108, true}, {112, false}, {116, true}}},
        {"odd count: (n+1)/2 high, (n-1)/2 low",
         {{10, 0, 5, true}, {100, 3, 5, false}},
         111,
         {{100, true}, {103, false}, {105, true}, {108, false}, {110, true}}},
        {"no data bit: the output toggles, the cone stays",
         {{10, 0, 8, true}, {100, 1, 8, false}},
         200,
         {}},
        {"gate low holds the output high: data alone moves the cone once",
         {{10, 0, 8, true}, {100, 2, 8, false}},
         200,
         {{100, true}}},
        {"gate falling during a low half: the output goes high at once",
         {{10, 0, 8, true}, {100, 3, 8, false}, {106, 2, 8, false}},
         200,
         {{100, true}, {104, false}, {106, true}}},
        {"a count loaded while counting waits for the end of the half cycle",
         {{10, 0, 8, true}, {100, 3, 8, false}, {102, 3, 4, true}},
         111,
         {{100, true}, {104, false}, {106, true}, {108, false}, {110, true}}},
        {"a count loaded while the gate is low starts with the gate",
         {{10, 0, 8, true}, {50, 0, 4, true}, {100, 3, 4, false}},
         107,
         {{100, true}, {102, false}, {104, true}, {106, false}}},
        {"the rising gate starts a new cycle, high first",
         {{10, 0, 8, true}, {100, 3, 8, false}, {105, 2, 8, false}, {107, 3, 8, false}},
         116,
         {{100, true}, {104, false}, {105, true}, {111, false}, {115, true}}},
        {"count 0 counts 65536",
         {{10, 0, 0, true}, {100, 3, 0, false}},
         100 + 65536 + 1,
         {{100, true}, {100 + 32768, false}, {100 + 65536, true}}},
        {"count 1 keeps the output high until another count comes",
         {{10, 0, 1, true}, {100, 3, 1, false}, {500, 3, 6, true}},
         510,
         {{100, true}, {503, false}, {506, true}, {509, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(steps(c.inputs, c.until), c.expected) << c.what;
}

// Times are rounded up to a PIT edge. An edge comes about every 838 ns, so a write at 1 ns counts
// from edge 1, while a write exactly on an edge, as at 0 or at one full second, keeps that edge.
TEST(Mode3, WritesTakeEffectAtTheNextPitEdge) {
    EXPECT_EQ(vpc::pit_cycle_at(0), 0);
    EXPECT_EQ(vpc::pit_cycle_at(1), 1);
    EXPECT_EQ(vpc::pit_cycle_at(vpc::ns_per_second), vpc::pit_hz);
    EXPECT_EQ(vpc::pit_cycle_at(vpc::ns_per_second + 1), vpc::pit_hz + 1);
}

// ---------------------------------------------------------------------------------------
// Samples from events

vpc::SpeakerEvent ev(vpc::Nanos t, std::uint8_t port_b, std::uint16_t divisor, bool reloaded) {
    vpc::SpeakerEvent e;
    e.time = t;
    e.port_b = port_b;
    e.divisor = divisor;
    e.reloaded = reloaded;
    return e;
}

// Renders the events up to `end`, giving the events to the audio and pulling samples in
// chunks of `chunk` at each event, as a front end does.
std::vector<std::int16_t> render(const std::vector<vpc::SpeakerEvent>& events, vpc::Nanos end,
                                 std::size_t chunk = 4096) {
    SpeakerAudio a;
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buf(chunk);
    // Drains the audio up to `t`. One call gives at most a bufferful, so it is repeated until a
    // call returns 0, which means that all samples before `t` are out.
    auto pull = [&](vpc::Nanos t) {
        while (std::size_t n = a.render_until(t, buf.data(), buf.size())) {
            out.insert(out.end(), buf.begin(), buf.begin() + std::ptrdiff_t(n));
        }
    };
    for (const vpc::SpeakerEvent& e : events) {
        // The samples before an event are taken before the audio is given the event, so events
        // must be in ascending order of time.
        pull(e.time);
        a.event(e);
    }
    pull(end);
    // The audio's own count must agree with what was collected, for each way of pulling.
    EXPECT_EQ(a.samples_rendered(), std::int64_t(out.size()));
    return out;
}

// set_tone as the machine does it (the count in two writes), then speaker_on.
std::vector<vpc::SpeakerEvent> tone(vpc::Nanos at, std::uint16_t divisor, vpc::Nanos off_at) {
    // The 1500 ns between loading the count and switching on are more than one PIT cycle, so the
    // two writes land on different edges and the count is in place when the gate rises.
    return {ev(at, 0, divisor, true), ev(at + 1500, 3, divisor, false),
            ev(off_at, 0, divisor, false)};
}

// The caller must make sure that `s` reaches from_s * rate + n samples; nothing here checks it.
// From 0.5 s, 131072 samples end at sample 155072, about 3.23 s, inside a tone that sounds until
// 3.9 s.
std::vector<std::int16_t> window(const std::vector<std::int16_t>& s, double from_s, std::size_t n) {
    const std::size_t first = std::size_t(from_s * rate);
    return std::vector<std::int16_t>(s.begin() + std::ptrdiff_t(first),
                                     s.begin() + std::ptrdiff_t(first + n));
}

TEST(SpeakerSound, SampleCountFollowsVirtualTime) {
    SpeakerAudio a;
    std::vector<std::int16_t> buf(100000);
    // A sample belongs to the time before `t` only if it is strictly earlier, so at time 0 even
    // sample 0 is not due.
    EXPECT_EQ(a.render_until(0, buf.data(), buf.size()), 0u);
    // Samples before 1 s: 0 .. 47999. Before 1 s + 1 ns also sample 48000.
    EXPECT_EQ(a.render_until(vpc::ns_per_second, buf.data(), buf.size()), 48000u);
    EXPECT_EQ(a.render_until(vpc::ns_per_second + 1, buf.data(), buf.size()), 1u);
    // Asking for a time already passed gives nothing and does not move the audio back.
    EXPECT_EQ(a.render_until(vpc::ns_per_second, buf.data(), buf.size()), 0u);
    // Here the buffer is the limit and not the time: many more samples are due, but only 10 fit.
    // The total is then 48000 + 1 + 10 = 48011.
    EXPECT_EQ(a.render_until(2 * vpc::ns_per_second, buf.data(), 10), 10u);
    EXPECT_EQ(a.samples_rendered(), 48011);
}

// The samples must be exactly 0 and not merely small, so what remains of the last cone step has to
// die out completely. The cases that move the cone allow about 100 ms for this: the tone switched
// off at 600 ms must be silent from 0.7 s.
TEST(SpeakerSound, SilenceIsDigitalZero) {
    struct Case {
        const char* what;
        std::vector<vpc::SpeakerEvent> events;
        double quiet_from;  // seconds
    };
    const std::vector<Case> cases = {
        {"never switched on", {}, 0.0},
        {"after a tone is switched off", tone(100 * ms, 2711, 600 * ms), 0.7},
        {"the data bit alone holds the cone", {ev(100 * ms, 2, 2711, false)}, 0.2},
        {"gate alone: the wave does not reach the cone", {ev(100 * ms, 1, 2711, false)}, 0.0},
        {"a one-tick note, then off", tone(100 * ms, 75, 155 * ms), 0.25},
    };
    for (const Case& c : cases) {
        const std::vector<std::int16_t> s = render(c.events, 2 * vpc::ns_per_second);
        ASSERT_EQ(s.size(), 96000u);
        const auto first = s.begin() + std::ptrdiff_t(c.quiet_from * rate);
        const auto loud = std::find_if(first, s.end(), [](std::int16_t v) { return v != 0; });
        // The sample number counts from the start of the run, not from quiet_from. The end
        // iterator is not dereferenced: 0 is printed in its place.
        EXPECT_EQ(loud, s.end()) << c.what << ": sample " << (loud - s.begin()) << " is "
                                 << (loud == s.end() ? 0 : *loud);
    }
}

TEST(SpeakerSound, AToneIsHeardAndTheHighPassCentresIt) {
    const std::vector<std::int16_t> s =
        render(tone(100 * ms, 2711, 2100 * ms), 3 * vpc::ns_per_second);
    // One second from the middle of the tone, well after the switch-on at 0.1 s and before the
    // switch-off at 2.1 s, so neither edge shifts the mean.
    const std::vector<std::int16_t> w = window(s, 1.0, 48000);
    const auto [lo, hi] = std::minmax_element(w.begin(), w.end());
    EXPECT_GT(*hi, 5000);
    EXPECT_LT(*lo, -5000);
    double mean = 0;
    for (std::int16_t v : w) mean += v;
    EXPECT_NEAR(mean / double(w.size()), 0.0, 20.0);
    // Looks at the whole run, because the first step after silence is where the peak may be
    // highest. 32767 is the largest 16-bit sample, so reaching it counts as clipping.
    EXPECT_LT(*std::max_element(s.begin(), s.end()), 32767) << "no clipping at the start";
}

// Held A of octave 3: the divisor 1193180 / 440 rounded down, on the 1193182 Hz PIT clock.
TEST(SpeakerSound, FundamentalIsThePitTone) {
    const std::uint16_t divisor = 1193180 / 440;
    // 1193180 / 440 is cut to 2711, so the tone is 1193182 / 2711 = 440.126 Hz. With a tolerance
    // of 0.1 Hz a tone of exactly 440 Hz would fail, as would the neighbouring divisor 2712 at
    // 439.96 Hz.
    const double expected = 1193182.0 / divisor;
    const std::vector<std::int16_t> s =
        render(tone(100 * ms, divisor, 3900 * ms), 4 * vpc::ns_per_second);
    const std::vector<std::int16_t> w = window(s, 0.5, 131072);
    EXPECT_NEAR(audio_test::peak_frequency(w, 440.0, 2.0, rate), expected, 0.1);
}

// Every line that is not a harmonic of the tone, at least 60 dB under the fundamental: the
// square wave's harmonics above 24 kHz must not fold back. Tones across the range.
TEST(SpeakerSound, NoAliasing) {
    // These divisors give about 440, 1397, 3740 and 15909 Hz. The last is the hardest: its third
    // harmonic, 47727 Hz, would fold back to 273 Hz, far from any true harmonic.
    for (const std::uint16_t divisor : {std::uint16_t(2711), std::uint16_t(1193180 / 1397),
                                        std::uint16_t(1193180 / 3729), std::uint16_t(75)}) {
        const double f0 = 1193182.0 / divisor;
        const std::vector<std::int16_t> s =
            render(tone(100 * ms, divisor, 3900 * ms), 4 * vpc::ns_per_second);
        // spectrum() needs a power of two; 131072 samples give bins of about 0.37 Hz.
        const std::vector<std::int16_t> w = window(s, 0.5, 131072);
        const std::vector<double> mag = audio_test::spectrum(w);
        const double bin_hz = rate / double(w.size());
        // The tone seldom falls exactly on a bin, so the highest of the 17 bins around it is
        // taken. For 440.126 Hz the centre is bin 1201.
        const double fundamental = *std::max_element(mag.begin() + std::ptrdiff_t(f0 / bin_hz) - 8,
                                                     mag.begin() + std::ptrdiff_t(f0 / bin_hz) + 9);
        double worst = 0;
        std::size_t worst_bin = 0;
        for (std::size_t b = 0; b < mag.size(); ++b) {
            const double hz = double(b) * bin_hz;
            // Below half of f0 this rounds to 0 Hz, so the bins next to DC are passed over like
            // those of a harmonic.
            const double nearest = std::round(hz / f0) * f0;
            if (std::abs(hz - nearest) <= 8 * bin_hz) continue;  // a harmonic's main lobe
            if (mag[b] > worst) {
                worst = mag[b];
                worst_bin = b;
            }
        }
        // The values are magnitudes, hence the factor 20: -60 dB is one thousandth of the
        // fundamental.
        const double db = 20 * std::log10(worst / fundamental);
        EXPECT_LT(db, -60.0) << f0 << " Hz tone: a line at " << double(worst_bin) * bin_hz << " Hz";
    }
}

TEST(SpeakerSound, SameEventsGiveTheSameSamplesHoweverPulled) {
    std::vector<vpc::SpeakerEvent> events = tone(50 * ms, 2711, 400 * ms);
    const auto more = tone(433 * ms, 75, 470 * ms);
    events.insert(events.end(), more.begin(), more.end());
    events.push_back(ev(600 * ms, 0, 5000, true));
    events.push_back(ev(601 * ms, 3, 5000, false));
    events.push_back(ev(700 * ms, 3, 1000, true));   // a new count while sounding
    events.push_back(ev(900 * ms, 2, 1000, false));  // gate low, data held
    events.push_back(ev(950 * ms, 0, 1000, false));
    // The buffer holds more than the 48000 samples of the whole run, so each stretch between
    // events comes out in one call. This is the reference for the smaller chunks, which split the
    // stretches at other places.
    const std::vector<std::int16_t> once = render(events, vpc::ns_per_second, 1 << 20);
    for (std::size_t chunk :
         {std::size_t(1), std::size_t(7), std::size_t(511), std::size_t(1000)}) {
        EXPECT_EQ(render(events, vpc::ns_per_second, chunk), once) << "chunks of " << chunk;
    }
    EXPECT_EQ(render(events, vpc::ns_per_second), once);
}

TEST(SpeakerSound, ReprogrammingTheSameToneMakesNoClick) {
    std::vector<vpc::SpeakerEvent> plain = tone(100 * ms, 2711, 900 * ms);
    std::vector<vpc::SpeakerEvent> again = plain;
    // Goes in before the switch-off, at index 2, to keep the events in time order. The gate stays
    // high, so loading the same count neither restarts the cycle nor changes the length of a half,
    // and the samples must be identical.
    again.insert(again.begin() + 2, ev(500 * ms, 3, 2711, true));
    EXPECT_EQ(render(plain, vpc::ns_per_second), render(again, vpc::ns_per_second));
}

// ---------------------------------------------------------------------------------------
// The WAV of a whole run

std::string slurp(const fs::path& p) {
    // A file that can't be opened gives an empty string, which the caller's size check then
    // catches.
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    // Each char goes through uint8_t first: where char is signed, a byte such as 0x80 would
    // otherwise fill the upper bits with ones. The bytes 80 BB 00 00 give 0xBB80 = 48000.
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

class WholeRun : public ::testing::Test {
  protected:
    // The process id keeps test processes that run at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("marquee-audio-test-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // A run of the shipped intro whose song is one held A of octave 3, music on from the start.
    std::string render_held_a(const std::string& name, double seconds) {
        // Works on a copy, so the embedded image stays as it is for the other tests.
        auto data = std::make_unique<intro::IntroData>(intro::embedded_image.data);
        tune_data::write_song(data->song, {tune_data::Note{3, 10, 0, 48 * 255}});
        data->music_on = 1;
        frontends::headless::RenderOptions o;
        o.seconds = seconds;
        o.wav = (dir / name).string();
        std::string error;
        frontends::headless::render(*data, o, error);
        EXPECT_EQ(error, "");
        // A finished render must leave no .part file beside the WAV.
        EXPECT_FALSE(fs::exists(o.wav + ".part"));
        return slurp(o.wav);
    }
};

TEST_F(WholeRun, WavHoldsTheHeldNoteAtItsPitch) {
    const double seconds = 6.0;
    const std::string wav = render_held_a("a.wav", seconds);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le16(wav, 20), 1);  // PCM
    EXPECT_EQ(le16(wav, 22), 1);  // mono
    EXPECT_EQ(le32(wav, 24), 48000u);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    const std::uint32_t bytes = le32(wav, 40);
    ASSERT_EQ(bytes, wav.size() - 44);
    // 6 s * 48000 samples * 2 bytes = 576000.
    EXPECT_EQ(bytes, std::uint32_t(seconds * 48000) * 2);
    std::vector<std::int16_t> s(bytes / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(le16(wav, 44 + 2 * i));

    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, s.end()) << "the note is heard";
    // Measuring starts half a second after the first sound, past the onset. The window must still
    // fit into the 288000 samples, so the note has to begin by sample 132928, about 2.77 s.
    const std::size_t start = std::size_t(first - s.begin()) + 24000;
    ASSERT_LE(start + 131072, s.size());
    const std::vector<std::int16_t> w(s.begin() + std::ptrdiff_t(start),
                                      s.begin() + std::ptrdiff_t(start + 131072));
    EXPECT_NEAR(audio_test::peak_frequency(w, 440.0, 2.0, rate), 1193182.0 / (1193180 / 440), 0.1);
}

// The output may depend on the data and the length alone; a trace of the clock, the file name or
// leftover memory would make the two files differ.
TEST_F(WholeRun, TwoRunsGiveTheSameBytes) {
    EXPECT_EQ(render_held_a("one.wav", 3.0), render_held_a("two.wav", 3.0));
}

}  // namespace
