// Host time of one pass of the frame loop (frame_tick, scroll_step, bounce_step,
// composite_and_show) on a virtual PC: with the shipped data set, and with a script that
// changes the font and the colours at every glyph. Waits only move the virtual clock, so a
// pass costs the host what the stages and the machine model do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "intro/context.hpp"
#include "intro/embedded.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "palette/cycling.hpp"
#include "scroller/band.hpp"
#include "scroller/glyph.hpp"

namespace {

struct Bench {
    vpc::Host host;
    vpc::Pc pc{host};
    std::unique_ptr<intro::IntroData> data =
        std::make_unique<intro::IntroData>(intro::embedded_image.data);
    std::unique_ptr<intro::WorkAreas> work = std::make_unique<intro::WorkAreas>();
    machine::Machine machine{pc};
    intro::Intro in{*data, *work, machine};

    void start() {
        pc.load_program(data.get(), sizeof *data);
        machine.set_video_mode(machine::mode_graphics);
        machine.set_palette_range(0, 256, data->picture.palette.data());
        machine.write_memory(machine::frame_buffer_address, data->picture.pixels.data(),
                             std::uint32_t(data->picture.pixels.size()));
        scroller::layout_font(in);
    }
};

void run_passes(benchmark::State& state, Bench& b) {
    b.start();
    for (auto _ : state) {
        palette::frame_tick(b.in);
        scroller::scroll_step(b.in);
        scroller::bounce_step(b.in);
        scroller::composite_and_show(b.in);
    }
    state.counters["passes_per_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["virtual_ms_per_pass"] =
        double(b.pc.now()) / 1e6 / double(state.iterations() ? state.iterations() : 1);
}

void BM_FrameLoopShipped(benchmark::State& state) {
    Bench b;
    run_passes(state, b);
}
BENCHMARK(BM_FrameLoopShipped);

// Every glyph comes after a font change and a colour command, at speed 8 so that a glyph is
// placed on every pass. With `cycling`, two slots of 32 and 81 entries also run.
void load_command_script(Bench& b, bool cycling) {
    std::string text = cycling ? "[Ts 2][Cc 0,16,47,0,1][Cc 1,100,180,1,2]" : "[Ts 2]";
    for (int i = 0; i < 40; ++i) {
        text += i % 2 ? "[Tf 4][Ti 1," : "[Tf 3][Tg 2,1,2,3,4,5,6,7,";
        text += std::to_string(10 + i) + "]" + char('A' + i % 26);
    }
    text += "[END]";
    std::memset(b.data->scroll_text.data(), 0, b.data->scroll_text.size());
    std::memcpy(b.data->scroll_text.data(), text.data(), text.size());
    b.data->scroller.text_pos = 0xFFFF;
}

void BM_FrameLoopCommandAtEveryGlyph(benchmark::State& state) {
    Bench b;
    load_command_script(b, false);
    run_passes(state, b);
}
BENCHMARK(BM_FrameLoopCommandAtEveryGlyph);

void BM_FrameLoopCommandAtEveryGlyphWithCycling(benchmark::State& state) {
    Bench b;
    load_command_script(b, true);
    run_passes(state, b);
}
BENCHMARK(BM_FrameLoopCommandAtEveryGlyphWithCycling);

}  // namespace

BENCHMARK_MAIN();
