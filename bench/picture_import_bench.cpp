// Picture conversion: fit to the screen and reduction to the free palette entries, for a
// photograph-like 640x480 RGB picture (tens of thousands of colours) and a 4x3 one enlarged
// (its blends give tens of thousands as well), with and without dithering.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "authoring/picture_import.hpp"
#include "authoring/png.hpp"

namespace {

authoring::Image photo(int w, int h) {
    authoring::Image im;
    im.width = w, im.height = h;
    im.rgb.resize(std::size_t(w) * std::size_t(h) * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
            im.rgb[i] = std::uint8_t(x * 255 / w);
            im.rgb[i + 1] = std::uint8_t(y * 255 / h);
            im.rgb[i + 2] = std::uint8_t((x * y / 7 + (noise >> 28)) & 0xFF);
        }
    }
    return im;
}

void convert(benchmark::State& state, int w, int h, authoring::Dither dither) {
    const authoring::Image im = photo(w, h);
    authoring::PictureOptions options;
    options.dither = dither;
    for (auto _ : state) {
        auto out = authoring::convert_picture(im, "bench.png", options);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK_CAPTURE(convert, photo_640x480, 640, 480, authoring::Dither::floyd_steinberg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, photo_640x480_no_dither, 640, 480, authoring::Dither::none)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(convert, tiny_4x3, 4, 3, authoring::Dither::floyd_steinberg)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
