// How fast the headless virtual PC runs the shipped intro: virtual seconds per wall second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "frontends/headless/renderer.hpp"
#include "intro/embedded.hpp"

namespace {

void shipped_intro_headless(benchmark::State& state) {
    const double seconds = double(state.range(0));
    auto data = std::make_unique<intro::IntroData>();
    double virtual_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Copied again with the clock paused, so each run starts from the same image and the copy
        // is not counted.
        std::memcpy(data.get(), &intro::embedded_image.data, sizeof *data);
        state.ResumeTiming();
        frontends::headless::RenderOptions options;
        options.seconds = seconds;
        std::string error;
        auto report = frontends::headless::render(*data, options, error);
        // Sums the time the run reports, in nanoseconds, not the seconds asked for.
        virtual_seconds += double(report.run.time) / 1e9;
        benchmark::DoNotOptimize(report.refreshes);
    }
    // A rate is divided by the elapsed time, which UseRealTime makes wall time: 60 virtual seconds
    // in half a second give 120.
    state.counters["virtual_s_per_s"] =
        benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(shipped_intro_headless)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
