// The cost of speaker synthesis per second of audio: a low tone, the highest tone the
// sequencer asks for, a tune-like pattern of short notes, and silence.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/virtual/speaker_audio.hpp"

namespace {

constexpr vpc::Nanos second = vpc::ns_per_second;

vpc::SpeakerEvent ev(vpc::Nanos t, std::uint8_t port_b, std::uint16_t divisor, bool reloaded) {
    vpc::SpeakerEvent e;
    e.time = t;
    e.port_b = port_b;
    e.divisor = divisor;
    e.reloaded = reloaded;
    return e;
}

// One second of audio for each iteration, the events given as a front end gives them.
void synthesise(benchmark::State& state, const std::vector<vpc::SpeakerEvent>& per_second) {
    vpc::SpeakerAudio audio;
    std::vector<std::int16_t> buf(4096);
    vpc::Nanos base = 0;
    for (auto _ : state) {
        for (const vpc::SpeakerEvent& e : per_second) {
            vpc::SpeakerEvent shifted = e;
            shifted.time += base;
            while (audio.render_until(shifted.time, buf.data(), buf.size()) != 0) {
            }
            audio.event(shifted);
        }
        base += second;
        while (audio.render_until(base, buf.data(), buf.size()) != 0) {
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["audio_s"] = benchmark::Counter(double(state.iterations()));
    state.counters["cost_per_audio_s"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Silence(benchmark::State& state) {
    synthesise(state, {});
}

void BM_Tone440(benchmark::State& state) {
    synthesise(state, {ev(1000, 0, 2711, true), ev(2000, 3, 2711, false)});
}

void BM_Tone15803(benchmark::State& state) {
    synthesise(state, {ev(1000, 0, 75, true), ev(2000, 3, 75, false)});
}

// Eighteen notes a second, one per timer tick, each reprogrammed and gated like a tune.
void BM_ShortNotes(benchmark::State& state) {
    std::vector<vpc::SpeakerEvent> events;
    for (int k = 0; k < 18; ++k) {
        const vpc::Nanos t = k * (second / 18) + 1000;
        const std::uint16_t divisor = std::uint16_t(1193180 / (262 + 40 * k));
        events.push_back(ev(t, 0, divisor, false));
        events.push_back(ev(t + 3000, 0, divisor, true));
        events.push_back(ev(t + 5000, 3, divisor, false));
    }
    synthesise(state, events);
}

}  // namespace

BENCHMARK(BM_Silence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tone440)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tone15803)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortNotes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
