// dos_frame_match VIRTUAL_DIR DOSBOX_RAW FIRST_LOOP_REFRESH [FADE_DIR]: compares the graphics
// frames that DOSBox captured (raw 320x200 RGB, 8 bits a component) with the virtual PC's frames
// from `marquee render --frames`, in 6-bit DAC values: DOSBox widens a level v to v<<2|v>>4, the
// renderer to round(v*255/63), so each is narrowed by its own rule.
//
// It finds the one offset at which most DOSBox frames equal a virtual frame, then checks:
// - the frame loop: every DOSBox frame from the virtual PC's first frame-loop refresh on equals
//   the virtual frame at that offset, up to the last one before the exit fade, and no later
//   DOSBox frame shows a later state of the virtual frame loop (a loop that fell behind);
// - the picture coming in: the DOSBox frames before it that equal some virtual frame do so in
//   the virtual PC's order (DOSBox may show states in between that the virtual PC never does).
// - with FADE_DIR, the frames of a render whose key came in the same pass as DOSBox's: every
//   DOSBox frame after the frame loop (the picture going out) is one of its frames, in its
//   order. The pace may differ: a step that takes the virtual PC two refreshes may fit into one
//   on DOSBox's processor.
// Prints what it found, and the last frame-loop refresh as "loop_end N"; exit code 1 on a
// failed check, 2 on bad input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "authoring/png.hpp"

namespace {

constexpr int width = 320, height = 200;
constexpr std::size_t frame_bytes = std::size_t(width) * height * 3;
constexpr std::uint64_t text_frame = 0;  // a text-mode refresh of the virtual PC

std::uint64_t hash(const std::vector<std::uint8_t>& six_bit) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : six_bit) h = (h ^ b) * 1099511628211ull;
    return h | 1;  // never text_frame
}

// The 6-bit level that the renderer wrote as round(v*255/63).
std::uint8_t level_from_renderer(std::uint8_t c) {
    return std::uint8_t((c * 63 + 127) / 255);
}

bool load_virtual(const std::string& dir, std::vector<std::uint64_t>& frames) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> six(frame_bytes);
    for (const auto& f : files) {
        auto image = authoring::read_png(f.string());
        if (!image) {
            std::fprintf(stderr, "%s\n", image.error().text().c_str());
            return false;
        }
        if (!image->indexed || image->width != width || image->height != height) {
            frames.push_back(text_frame);
            continue;
        }
        for (std::size_t i = 0; i < image->pixels.size(); ++i) {
            const auto& rgb = image->palette.at(image->pixels[i]);
            for (int c = 0; c < 3; ++c) six[i * 3 + std::size_t(c)] = level_from_renderer(rgb[c]);
        }
        frames.push_back(hash(six));
    }
    return true;
}

bool load_dosbox(const std::string& path, std::vector<std::uint64_t>& frames) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> frame(frame_bytes);
    while (std::fread(frame.data(), 1, frame.size(), f) == frame.size()) {
        for (std::uint8_t& b : frame) b = std::uint8_t(b >> 2);
        frames.push_back(hash(frame));
    }
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: dos_frame_match VIRTUAL_DIR DOSBOX_RAW FIRST_LOOP_REFRESH "
                     "[FADE_DIR]\n");
        return 2;
    }
    std::vector<std::uint64_t> v, d;
    if (!load_virtual(argv[1], v) || !load_dosbox(argv[2], d)) return 2;
    const long first_loop = std::stol(argv[3]);
    std::multimap<std::uint64_t, long> where;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] != text_frame) where.emplace(v[i], long(i));

    std::map<long, long> votes;
    for (std::size_t j = 0; j < d.size(); ++j) {
        auto [a, b] = where.equal_range(d[j]);
        for (auto it = a; it != b; ++it) ++votes[it->second - long(j)];
    }
    if (votes.empty()) {
        std::printf("FAIL: none of %zu DOSBox frames is a frame of the virtual PC\n", d.size());
        return 1;
    }
    const long offset = std::max_element(votes.begin(), votes.end(), [](auto& x, auto& y) {
                            return x.second < y.second;
                        })->first;
    const auto at = [&](long j) {
        const long i = j + offset;
        return i >= 0 && i < long(v.size()) && v[std::size_t(i)] == d[std::size_t(j)];
    };
    bool good = true;

    // The frame loop: from its first refresh to the last frame at the offset.
    const long loop_start = first_loop - offset;
    long loop_end = long(d.size()) - 1;
    while (loop_end >= 0 && !at(loop_end)) --loop_end;
    if (loop_start < 0 || loop_start > loop_end) {
        std::printf("FAIL: the frame loop (virtual refresh %ld) is not in the capture\n",
                    first_loop);
        return 1;
    }
    long mismatched = 0, first_mismatch = -1;
    std::string listed;
    for (long j = loop_start; j <= loop_end; ++j) {
        if (!at(j)) {
            ++mismatched;
            if (first_mismatch < 0) first_mismatch = j;
            if (mismatched <= 12) listed += " " + std::to_string(j);
        }
    }
    std::printf(
        "offset %ld: DOSBox frames %ld..%ld are the frame loop, virtual refreshes "
        "%ld..%ld; %ld of them differ\n",
        offset, loop_start, loop_end, loop_start + offset, loop_end + offset, mismatched);
    if (mismatched) {
        std::printf("FAIL: DOSBox frame %ld is not virtual refresh %ld (differing frames:%s%s)\n",
                    first_mismatch, first_mismatch + offset, listed.c_str(),
                    mismatched > 12 ? " ..." : "");
        good = false;
    }
    // A frame loop that falls behind goes on at other offsets: no DOSBox frame after the last
    // one at the offset may show a later state of the virtual frame loop (other than that
    // last picture itself, which the virtual PC may show for more than one refresh). A late
    // loop shows the states of the next passes; the render's own key, and its picture going
    // out, come seconds later.
    constexpr long late_window = 140;  // 2 s of refreshes
    for (long j = loop_end + 1; j < long(d.size()); ++j) {
        auto [a, b] = where.equal_range(d[std::size_t(j)]);
        long later = -1;
        for (auto it = a; it != b; ++it)
            if (it->second > loop_end + offset && it->second <= loop_end + offset + late_window &&
                d[std::size_t(j)] != d[std::size_t(loop_end)])
                later = it->second;
        if (later >= 0) {
            std::printf(
                "FAIL: the frame loop goes on out of step: DOSBox frame %ld is virtual "
                "refresh %ld, after the last frame at the offset (%ld)\n",
                j, later, loop_end);
            good = false;
            break;
        }
    }
    if (loop_end + offset >= long(v.size()) - 1) {
        std::printf("FAIL: the frame loop runs to the end of the virtual frames; render longer\n");
        good = false;
    }

    // The picture coming in: matched states in order, extra ones allowed.
    long last = -1, matched = 0, extra = 0;
    for (long j = 0; j < loop_start; ++j) {
        auto [a, b] = where.equal_range(d[std::size_t(j)]);
        long best = -1;
        for (auto it = a; it != b; ++it)
            if (it->second >= last && (best < 0 || it->second < best)) best = it->second;
        if (a == b) {
            ++extra;
        } else if (best < 0) {
            std::printf("FAIL: DOSBox frame %ld shows a state of the virtual PC out of order\n", j);
            good = false;
        } else {
            last = best;
            ++matched;
        }
    }
    std::printf(
        "before the frame loop: %ld frames in the virtual PC's order, %ld states it "
        "does not show\n",
        matched, extra);
    if (matched == 0) {
        std::printf("FAIL: no frame before the frame loop is one of the virtual PC's\n");
        good = false;
    }
    std::printf("after the frame loop: %ld frames\n", long(d.size()) - 1 - loop_end);
    std::printf("loop_end %ld\n", loop_end + offset);

    if (argc == 5) {
        std::vector<std::uint64_t> fade;
        if (!load_virtual(argv[4], fade)) return 2;
        std::multimap<std::uint64_t, long> fade_at;
        for (std::size_t i = 0; i < fade.size(); ++i)
            if (fade[i] != text_frame) fade_at.emplace(fade[i], long(i));
        long previous = loop_end + offset, steps = 0;
        for (long j = loop_end + 1; j < long(d.size()); ++j) {
            auto [a, b] = fade_at.equal_range(d[std::size_t(j)]);
            long next = -1;
            for (auto it = a; it != b; ++it)
                if (it->second >= previous && (next < 0 || it->second < next)) next = it->second;
            if (next < 0) {
                std::printf("FAIL: DOSBox frame %ld of the picture going out is %s\n", j,
                            a == b ? "no frame of the render with the key"
                                   : "a state of the render with the key out of order");
                good = false;
                break;
            }
            steps += next != previous;
            previous = next;
        }
        std::printf(
            "the picture going out: %ld DOSBox frames, %ld states of the render with "
            "the key, which shows them over refreshes %ld..%ld\n",
            long(d.size()) - 1 - loop_end, steps, loop_end + offset + 1, previous);
    }
    return good ? 0 : 1;
}
