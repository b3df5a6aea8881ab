// Host time to turn one presented refresh into 8-bit RGB, as the window and the exports do
// for every refresh they show: an 80 x 25 text screen of mixed characters and colours, and a
// 320 x 200 graphics screen.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "machine/virtual/screen.hpp"

namespace {

// Input for both benchmarks: 80 x 25 cells of two bytes, 256 glyphs of 32 bytes, 320 x 200 pixels
// and 256 DAC entries of three components.
struct Screens {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(80 * 25 * 2);
    std::vector<std::uint8_t> font = std::vector<std::uint8_t>(256 * 32);
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
    std::array<std::uint8_t, 768> dac{};
    std::array<std::uint8_t, 16> attribute_map{};

    // One generator with a fixed seed fills the buffers in turn, so each run measures the same
    // data; a change to a size or to the order changes what the later buffers hold.
    Screens() {
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            // Takes bits 16 to 23, since the low bits of such a generator repeat after short
            // periods.
            return seed = seed * 1103515245u + 12345u, std::uint8_t(seed >> 16);
        };
        for (auto& b : cells) b = next();
        for (auto& b : font) b = next();
        for (auto& b : pixels) b = next();
        // DAC components have 6 bits, 0 to 63.
        for (auto& b : dac) b = next() & 0x3F;
        // Attributes 0 to 7 map to themselves and 8 to 15 to 56 to 63.
        for (int i = 0; i < 16; ++i)
            attribute_map[std::size_t(i)] = std::uint8_t(i < 8 ? i : i + 48);
    }

    // The frame holds pointers into this object's vectors, so the Screens must outlive it.
    vpc::Frame frame(vpc::Frame::Kind kind) const {
        vpc::Frame f;
        f.kind = kind;
        f.dac = dac.data();
        f.pixels = pixels.data();
        f.cells = cells.data();
        f.font = font.data();
        f.attribute_map = attribute_map.data();
        f.cursor = 12 * 80 + 40;
        return f;
    }
};

void BM_TextRefreshToRgb(benchmark::State& state) {
    const Screens s;
    const vpc::Frame f = s.frame(vpc::Frame::Kind::text);
    // Allocated outside the loop, so that only the rendering is timed.
    std::vector<std::uint8_t> rgb(vpc::text_pixels_wide * vpc::text_pixels_high * 3);
    for (auto _ : state) {
        vpc::render_text_rgb(f, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextRefreshToRgb);

void BM_GraphicsRefreshToRgb(benchmark::State& state) {
    const Screens s;
    const vpc::Frame f = s.frame(vpc::Frame::Kind::graphics);
    std::vector<std::uint8_t> rgb(64000 * 3);
    for (auto _ : state) {
        vpc::render_graphics_rgb(f, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GraphicsRefreshToRgb);

}  // namespace

BENCHMARK_MAIN();
