// Spectrum measurements for audio tests: a radix-2 FFT with a Blackman-Harris window, and the
// frequency of a tone's peak found by maximising the windowed spectrum around a guess.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace audio_test {

// Four-term Blackman-Harris: side lobes 92 dB down, so lines 60 dB apart stay apart.
inline double blackman_harris(std::size_t i, std::size_t n) {
    const double x = 2.0 * std::numbers::pi * double(i) / double(n);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
}

// Magnitudes of the windowed spectrum of `samples` (length a power of two), bins 0..n/2.
inline std::vector<double> spectrum(const std::vector<std::int16_t>& samples) {
    const std::size_t n = samples.size();
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = double(samples[i]) * blackman_harris(i, n);
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    std::vector<double> mag(n / 2 + 1);
    for (std::size_t i = 0; i <= n / 2; ++i) mag[i] = std::abs(a[i]);
    return mag;
}

// |X(f)| of the windowed signal at any frequency (a single-bin DFT).
inline double magnitude_at(const std::vector<std::int16_t>& s, double hz, double rate) {
    const std::size_t n = s.size();
    double re = 0, im = 0;
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = double(s[i]) * blackman_harris(i, n);
        re += v * std::cos(w * double(i));
        im -= v * std::sin(w * double(i));
    }
    return std::hypot(re, im);
}

// The frequency of the spectral peak within `span` Hz of `guess`, by golden-section search.
inline double peak_frequency(const std::vector<std::int16_t>& s, double guess, double span,
                             double rate) {
    double lo = guess - span, hi = guess + span;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = magnitude_at(s, x1, rate), f2 = magnitude_at(s, x2, rate);
    while (hi - lo > 1e-4) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = magnitude_at(s, x2, rate);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = magnitude_at(s, x1, rate);
        }
    }
    return (lo + hi) / 2.0;
}

}  // namespace audio_test
