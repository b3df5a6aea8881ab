#include "machine/virtual/speaker_audio.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vpc {
namespace {

constexpr std::int64_t rate = SpeakerAudio::sample_rate;
constexpr int taps = 2 * SpeakerAudio::latency_samples;
constexpr int phases = 512;
constexpr std::int32_t unit = 1 << 20;  // a whole cone step in one table row
// Steps between two rows are interpolated in 1/1024 of a row: the step's position is kept to
// 1/524288 sample (40 ps), so its timing error stays far below the 60 dB that a tone's
// spurious lines must keep under it.
constexpr std::int64_t row_fraction = 1024;
constexpr std::int64_t ring_unit = std::int64_t(unit) * row_fraction;

// Band-limited steps: row p holds the impulse that a step spreads over the 32 samples from
// the first one after it, when that sample lies p/512 of a sample after the step. The impulse
// is a windowed sinc cut off at 19.2 kHz (Kaiser window, beta 10: over 100 dB down from 24 kHz
// on), centred latency_samples after the step. Each row sums to exactly `unit`, so the running
// sum of the deltas comes back to exactly 0 or a whole step once a step has passed.
using StepRow = std::array<std::int32_t, taps>;
using StepTable = std::array<StepRow, phases + 1>;

double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

StepTable build_step_table() {
    constexpr double cutoff = 0.4;  // cycles a sample
    constexpr double beta = 10.0;
    constexpr double half_width = SpeakerAudio::latency_samples;
    const double window_norm = bessel_i0(beta);
    StepTable table{};
    for (int p = 0; p <= phases; ++p) {
        const double frac = double(p) / phases;
        std::array<double, taps> h{};
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            const double x = k + frac - half_width;
            const double r = x / half_width;
            double w = 0.0;
            if (r > -1.0 && r < 1.0) w = bessel_i0(beta * std::sqrt(1.0 - r * r)) / window_norm;
            const double u = 2.0 * cutoff * x;
            const double sinc =
                x == 0.0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            h[std::size_t(k)] = 2.0 * cutoff * sinc * w;
            sum += h[std::size_t(k)];
        }
        StepRow& row = table[std::size_t(p)];
        std::int64_t total = 0;
        std::size_t peak = 0;
        for (std::size_t k = 0; k < std::size_t(taps); ++k) {
            row[k] = std::int32_t(std::llround(h[k] / sum * unit));
            total += row[k];
            if (row[k] > row[peak]) peak = k;
        }
        row[peak] += std::int32_t(unit - total);
    }
    return table;
}

const StepTable& step_table() {
    static const StepTable table = build_step_table();
    return table;
}

// Second-order sections from the usual bilinear-transform formulas, Q = 1/sqrt(2).
void design(double& b0, double& b1, double& b2, double& a1, double& a2, double hz, bool high) {
    const double w0 = 2.0 * std::numbers::pi * hz / double(rate);
    const double c = std::cos(w0);
    const double alpha = std::sin(w0) / std::numbers::sqrt2;  // sin(w0) / 2Q
    const double a0 = 1.0 + alpha;
    const double edge = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    b0 = edge / a0;
    b1 = (high ? -2.0 : 2.0) * edge / a0;
    b2 = edge / a0;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
}

// The small speaker's band.
constexpr double speaker_low_hz = 100.0;
constexpr double speaker_high_hz = 5000.0;
// A cone step of 1 gives a square of +-10000 once the high-pass has centred it: about
// -10 dBFS, with room for the overshoot of a tone's first half cycle.
constexpr double amplitude = 20000.0;

}  // namespace

PitCycles pit_cycle_at(Nanos t) {
    const __int128 num = static_cast<__int128>(t) * pit_hz;
    return PitCycles((num + ns_per_second - 1) / ns_per_second);
}

// ---------------------------------------------------------------------------------------
// Channel 2

std::uint32_t Channel2Wave::half_cycle(bool high) const {
    return high ? (count_ + 1) / 2 : count_ / 2;
}

// A count of 1 has a low half of no length: the output stays high until another count comes.
void Channel2Wave::start_half(PitCycles at) {
    if (count_ == 1) {
        output_ = true;
        next_toggle_ = never;
        return;
    }
    next_toggle_ = at + half_cycle(output_);
}

bool Channel2Wave::apply(PitCycles at, std::uint8_t port_b, std::uint16_t divisor, bool reloaded) {
    const bool before = cone();
    const bool gate = (port_b & SystemPortB::gate_bit) != 0;
    const bool data = (port_b & SystemPortB::data_bit) != 0;
    if (reloaded) {
        loaded_ = divisor == 0 ? 65536u : divisor;
        if (!counting_) {
            count_ = loaded_;
        } else if (next_toggle_ == never) {
            // Held high by a count of 1: the new count starts a cycle at once.
            count_ = loaded_;
            output_ = true;
            start_half(at);
        } else {
            reload_pending_ = true;
        }
    }
    if (gate && !gate_) {
        counting_ = true;
        reload_pending_ = false;
        count_ = loaded_;
        output_ = true;
        start_half(at);
    } else if (!gate && gate_) {
        counting_ = false;
        reload_pending_ = false;
        count_ = loaded_;
        output_ = true;
    }
    gate_ = gate;
    data_ = data;
    return cone() != before;
}

bool Channel2Wave::toggle() {
    const bool before = cone();
    const PitCycles at = next_toggle_;
    output_ = !output_;
    if (reload_pending_) {
        count_ = loaded_;
        reload_pending_ = false;
    }
    start_half(at);
    return cone() != before;
}

// ---------------------------------------------------------------------------------------
// Sound

double SpeakerAudio::Biquad::run(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    // Decaying states are cut off far below one sample step, before they turn denormal.
    if (std::fabs(z1) < 1e-18) z1 = 0.0;
    if (std::fabs(z2) < 1e-18) z2 = 0.0;
    return y;
}

SpeakerAudio::SpeakerAudio() {
    step_table();
    design(high_pass_.b0, high_pass_.b1, high_pass_.b2, high_pass_.a1, high_pass_.a2,
           speaker_low_hz, true);
    design(low_pass_.b0, low_pass_.b1, low_pass_.b2, low_pass_.a1, low_pass_.a2, speaker_high_hz,
           false);
}

std::int64_t SpeakerAudio::samples_before(Nanos t) {
    if (t <= 0) return 0;
    const __int128 num = static_cast<__int128>(t) * rate;
    return std::int64_t((num + ns_per_second - 1) / ns_per_second);
}

void SpeakerAudio::event(const SpeakerEvent& e) {
    queue_.push_back(e);
}

void SpeakerAudio::add_step(PitCycles at, bool up) {
    // Sample position of the step: at * 48000 / 1193182. The first sample after it gets tap 0.
    const std::int64_t position = at * rate;
    const std::int64_t first = position / pit_hz + 1;
    const std::int64_t after = first * pit_hz - position;  // (0, pit_hz]
    const std::int64_t place = after * phases * row_fraction / pit_hz;
    const std::int64_t phase = place / row_fraction;
    const std::int64_t upper = place % row_fraction;
    const std::int64_t sign = up ? 1 : -1;
    const StepRow& a = step_table()[std::size_t(phase)];
    if (upper == 0) {
        for (int k = 0; k < taps; ++k) {
            ring_[std::size_t(first + k) & (ring_size - 1)] +=
                sign * row_fraction * a[std::size_t(k)];
        }
        return;
    }
    // The two weights sum to row_fraction, so the step still adds exactly ring_unit.
    const StepRow& b = step_table()[std::size_t(phase + 1)];
    const std::int64_t wa = sign * (row_fraction - upper), wb = sign * upper;
    for (int k = 0; k < taps; ++k) {
        ring_[std::size_t(first + k) & (ring_size - 1)] +=
            wa * a[std::size_t(k)] + wb * b[std::size_t(k)];
    }
}

void SpeakerAudio::generate(PitCycles limit) {
    for (;;) {
        const PitCycles toggle_at = wave_.next_toggle();
        PitCycles event_at = Channel2Wave::never;
        if (!queue_.empty()) {
            // An event stamped before audio already rendered takes effect at the first edge
            // still to come, so it cannot reach samples that have been handed out.
            event_at = std::max(pit_cycle_at(queue_.front().time), generated_until_);
        }
        if (toggle_at <= event_at) {
            if (toggle_at >= limit) break;
            if (wave_.toggle()) add_step(toggle_at, wave_.cone());
        } else {
            if (event_at >= limit) break;
            const SpeakerEvent& e = queue_.front();
            if (wave_.apply(event_at, e.port_b, e.divisor, e.reloaded)) {
                add_step(event_at, wave_.cone());
            }
            queue_.pop_front();
        }
    }
    generated_until_ = std::max(generated_until_, limit);
}

// The sum of two uniform values in [0, 1) less 1: triangular in (-1, 1).
double SpeakerAudio::dither() {
    dither_state_ = dither_state_ * 6364136223846793005ull + 1442695040888963407ull;
    const double a = double(dither_state_ >> 40) * (1.0 / 16777216.0);
    const double b = double((dither_state_ >> 16) & 0xFFFFFF) * (1.0 / 16777216.0);
    return a + b - 1.0;
}

std::int16_t SpeakerAudio::output_sample() {
    std::int64_t& delta = ring_[std::size_t(rendered_) & (ring_size - 1)];
    level_ += delta;
    delta = 0;
    ++rendered_;
    const double x = double(level_) * (1.0 / double(ring_unit));
    double y = high_pass_.run(low_pass_.run(x)) * amplitude;
    // Plain rounding of a periodic tone puts its error on the tone's folded harmonics, lines
    // that for a quiet high tone reach 55 dB under it; triangular dither of one step a side
    // (a fixed pseudo-random sequence) turns the error into flat noise 100 dB down. Below
    // one step there is no dither, so a settled speaker gives exact zeros.
    if (std::fabs(y) >= 1.0) y += dither();
    const double rounded = std::floor(y + 0.5);
    return std::int16_t(std::clamp(rounded, -32767.0, 32767.0));
}

std::size_t SpeakerAudio::render_until(Nanos t, std::int16_t* out, std::size_t capacity) {
    const std::int64_t target = samples_before(t);
    if (target <= rendered_) return 0;
    const std::int64_t end = std::min<std::int64_t>(target, rendered_ + std::int64_t(capacity));
    std::size_t written = 0;
    while (rendered_ < end) {
        const std::int64_t block_end = std::min(end, rendered_ + block);
        // Sample j takes every step that lies before it: the steps before sample block_end - 1
        // complete this block, and they all lie before t.
        const __int128 edge = static_cast<__int128>(block_end - 1) * pit_hz;
        generate(PitCycles((edge + rate - 1) / rate));
        while (rendered_ < block_end) out[written++] = output_sample();
    }
    return written;
}

}  // namespace vpc
