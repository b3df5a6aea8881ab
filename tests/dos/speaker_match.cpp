// dos_speaker_match AUDIO_RAW SPEAKER_LOG: the note starts heard in DOSBox's capture (raw
// 48 kHz mono signed 16-bit) against the starts in `marquee render --speaker-log` (a line
// "TIME GATE DIVISOR" where the gate goes on after at least 20 ms off). The two clocks start at
// different moments, so the starts are compared at the one offset that pairs most of them (among
// those that pair the first whole start heard with one of the first three logged): each start of
// the log within the capture must be heard within 10 ms of its time, and no other start may be
// heard. Prints the offset and the largest deviation; exit code 1 on a failed check, 2 on bad
// input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double rate = 48000;
constexpr int window = 48;           // 1 ms
constexpr int sounding = 1000;       // peak to peak, of 65536
constexpr int quiet_windows = 20;    // silence before a start
constexpr double tolerance = 0.010;  // s

std::vector<double> heard_starts(const std::string& path, double& length) {
    std::vector<double> starts;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    length = double(samples.size()) / rate;
    int quiet = quiet_windows;
    for (std::size_t w = 0; w + window <= samples.size(); w += window) {
        const auto [lo, hi] =
            std::minmax_element(samples.begin() + long(w), samples.begin() + long(w + window));
        if (*hi - *lo >= sounding) {
            if (quiet >= quiet_windows) {
                // The start within the window: the first sample away from the one before it.
                std::size_t i = w;
                while (i + 1 < w + window && std::abs(samples[i + 1] - samples[w]) < sounding / 2)
                    ++i;
                starts.push_back(double(i) / rate);
            }
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return starts;
}

std::vector<double> logged_starts(const std::string& path) {
    std::vector<double> starts;
    std::ifstream in(path);
    // A gate that goes on after less silence than the detector needs joins two notes.
    double t, off_since = -1;
    int gate, was = 0;
    long divisor;
    while (in >> t >> gate >> divisor) {
        if (gate == 1 && was == 0 && (off_since < 0 || t - off_since >= quiet_windows / 1000.0))
            starts.push_back(t);
        if (gate == 0 && was == 1) off_since = t;
        was = gate;
    }
    return starts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dos_speaker_match AUDIO_RAW SPEAKER_LOG\n");
        return 2;
    }
    double length = 0;
    const auto heard = heard_starts(argv[1], length);
    const auto logged = logged_starts(argv[2]);
    if (heard.empty() || logged.empty()) {
        std::printf("FAIL: %zu note starts heard, %zu logged\n", heard.size(), logged.size());
        return 1;
    }
    // The log's starts that fall into the capture at offset c (capture time = log time + c),
    // leaving out the edges, where a note may be cut.
    const auto inside = [&](double c) {
        std::vector<double> v;
        for (double t : logged)
            if (t + c > 0.05 && t + c < length - 0.05) v.push_back(t + c);
        return v;
    };
    const auto nearest = [&](double t) {
        double best = 1e9;
        for (double h : heard) best = std::min(best, std::abs(h - t));
        return best;
    };
    // The capture begins with the graphics mode, just before the music starts: the first note
    // heard is one of the first three logged (a tune that repeats would otherwise pair up at
    // the offset of a later round as well).
    double first_heard = heard.front();
    for (double h : heard) {
        if (h > 0.05) {
            first_heard = h;
            break;
        }
    }
    double offset = 0;
    std::size_t best_pairs = 0;
    for (std::size_t j = 0; j < logged.size() && j < 3; ++j) {
        std::size_t pairs = 0;
        for (double t : inside(first_heard - logged[j])) pairs += nearest(t) <= tolerance;
        if (pairs > best_pairs) best_pairs = pairs, offset = first_heard - logged[j];
    }
    const auto expected = inside(offset);
    double worst = 0;
    bool good = expected.size() >= 8;
    for (double t : expected) {
        const double d = nearest(t);
        worst = std::max(worst, d);
        if (d > tolerance) {
            std::printf("FAIL: the note logged at %.6f s is not heard within 10 ms\n", t - offset);
            good = false;
        }
    }
    for (double h : heard) {
        if (h < 0.05 || h > length - 0.05) continue;
        double best = 1e9;
        for (double t : expected) best = std::min(best, std::abs(h - t));
        if (best > tolerance) {
            std::printf("FAIL: a note heard at %.6f s of the capture is not in the log\n", h);
            good = false;
        }
    }
    std::printf(
        "%zu note starts logged within the %.3f s of capture, %zu heard; offset %.6f s, "
        "largest deviation %.1f ms\n",
        expected.size(), length, heard.size(), offset, worst * 1000);
    if (expected.size() < 8) std::printf("FAIL: fewer than 8 notes to compare\n");
    return good ? 0 : 1;
}
