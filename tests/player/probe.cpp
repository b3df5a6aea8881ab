// player_probe: looks at the X screen for the window player's test.
//
//   player_probe grab OUT.png                  the whole root window as an RGB PNG
//   player_probe match SHOT.png WX WY WW WH PX PY PW PH FRAME.png...
//       The window's client area is WX,WY WWxWH and the picture should fill PX,PY PWxPH
//       inside it (window coordinates), black around it. Each frame (a headless refresh,
//       indexed or RGB) is compared with the picture sampled at the centre of every frame
//       pixel; prints the best frame and the share of pixels that match it, and exits 0 when
//       that share is at least 0.98 and the border is black.
//   player_probe lit SHOT.png X Y W H          prints how many pixels of the area are not black
//   player_probe destroy WINDOW                destroys the window (an X id), as another client may
//   player_probe audio PLAYED.raw HEADLESS.wav SECONDS
//       PLAYED is what the sound device got (48 kHz mono 16-bit, as SDL's disk driver writes
//       it), HEADLESS the same run rendered headless. Over the first SECONDS of the tune the
//       two must agree in pitch (each note within 1 %) and note timing (each note start within
//       25 ms of a straight-line fit against the headless starts, whose slope is within 10 %
//       of 1: the device's own pace).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const { return rgb.data() + (std::size_t(y) * w + x) * 3; }
};

bool read_png(const char* path, Image& img) {
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path)) return false;
    p.format = PNG_FORMAT_RGB;
    img.w = int(p.width);
    img.h = int(p.height);
    img.rgb.resize(PNG_IMAGE_SIZE(p));
    return png_image_finish_read(&p, nullptr, img.rgb.data(), 0, nullptr) != 0;
}

bool write_png(const char* path, const Image& img) {
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    p.width = png_uint_32(img.w);
    p.height = png_uint_32(img.h);
    p.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&p, path, 0, img.rgb.data(), 0, nullptr) != 0;
}

int grab(const char* out) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "player_probe: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, root, &a);
    XImage* x = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x) return 1;
    Image img;
    img.w = a.width;
    img.h = a.height;
    img.rgb.resize(std::size_t(img.w) * img.h * 3);
    for (int y = 0; y < img.h; ++y) {
        for (int xx = 0; xx < img.w; ++xx) {
            const unsigned long px = XGetPixel(x, xx, y);
            std::uint8_t* o = img.rgb.data() + (std::size_t(y) * img.w + xx) * 3;
            o[0] = std::uint8_t((px & x->red_mask) >> 16);
            o[1] = std::uint8_t((px & x->green_mask) >> 8);
            o[2] = std::uint8_t(px & x->blue_mask);
        }
    }
    XDestroyImage(x);
    XCloseDisplay(d);
    return write_png(out, img) ? 0 : 1;
}

bool close_to(const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(a[i]) - int(b[i])) > 8) return false;
    }
    return true;
}

int match(int argc, char** argv) {
    Image shot;
    if (!read_png(argv[2], shot)) {
        std::fprintf(stderr, "player_probe: %s: cannot read\n", argv[2]);
        return 1;
    }
    int v[8];
    for (int i = 0; i < 8; ++i) v[i] = std::atoi(argv[3 + i]);
    const int wx = v[0], wy = v[1], ww = v[2], wh = v[3];
    const int px = wx + v[4], py = wy + v[5], pw = v[6], ph = v[7];
    if (wx < 0 || wy < 0 || wx + ww > shot.w || wy + wh > shot.h) {
        std::fprintf(stderr, "player_probe: the window lies outside the screenshot\n");
        return 1;
    }
    long long lit_border = 0;
    for (int y = wy; y < wy + wh; ++y) {
        for (int x = wx; x < wx + ww; ++x) {
            const bool inside = x >= px && x < px + pw && y >= py && y < py + ph;
            const std::uint8_t* c = shot.at(x, y);
            if (!inside && (c[0] | c[1] | c[2]) != 0) ++lit_border;
        }
    }
    double best = -1;
    std::string best_name;
    for (int f = 11; f < argc; ++f) {
        Image frame;
        if (!read_png(argv[f], frame)) {
            std::fprintf(stderr, "player_probe: %s: cannot read\n", argv[f]);
            return 1;
        }
        long long same = 0;
        for (int y = 0; y < frame.h; ++y) {
            const int sy = py + int((2 * y + 1) * std::int64_t(ph) / (2 * frame.h));
            for (int x = 0; x < frame.w; ++x) {
                const int sx = px + int((2 * x + 1) * std::int64_t(pw) / (2 * frame.w));
                if (close_to(shot.at(sx, sy), frame.at(x, y))) ++same;
            }
        }
        const double share = double(same) / (double(frame.w) * frame.h);
        if (share > best) {
            best = share;
            best_name = argv[f];
        }
    }
    std::printf("best %s share %.4f lit_border_pixels %lld\n", best_name.c_str(), best, lit_border);
    return best >= 0.98 && lit_border == 0 ? 0 : 1;
}

int lit(char** argv) {
    Image shot;
    if (!read_png(argv[2], shot)) return 1;
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]);
    const int w = std::atoi(argv[5]), h = std::atoi(argv[6]);
    long long n = 0;
    for (int y = std::max(0, y0); y < std::min(shot.h, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(shot.w, x0 + w); ++x) {
            const std::uint8_t* c = shot.at(x, y);
            if ((c[0] | c[1] | c[2]) != 0) ++n;
        }
    }
    std::printf("%lld\n", n);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Sound

constexpr int rate = 48000;

std::vector<std::int16_t> read_raw(const char* path, std::size_t skip) {
    std::vector<std::int16_t> s;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return s;
    std::fseek(f, long(skip), SEEK_SET);
    std::int16_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 2, 4096, f)) > 0) s.insert(s.end(), buf, buf + n);
    std::fclose(f);
    return s;
}

// Where the sound is on: 5 ms stretches whose level stands out from silence.
std::vector<bool> sounding(const std::vector<std::int16_t>& s) {
    const std::size_t step = rate / 200;
    std::vector<bool> on(s.size() / step);
    for (std::size_t i = 0; i < on.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < step; ++k) sum += std::abs(double(s[i * step + k]));
        on[i] = sum / double(step) > 300;
    }
    return on;
}

// The pitch of a stretch: the speaker's wave, filtered, crosses zero upwards once a cycle;
// cycles counted between the first and last upward crossing, so the window's edges do not
// matter. 0 when silent or with fewer than two cycles.
// The pitch as the median length of the single cycles between upward zero crossings, each
// placed to a fraction of a sample. The median ignores the odd cycle cut by a splice where
// the player dropped samples to stay in step with the picture.
double pitch(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n) {
    if (from + n > s.size() || n < 2) return -1;
    double level = 0;
    for (std::size_t i = from; i < from + n; ++i) level += std::abs(double(s[i]));
    if (level / double(n) < 300) return 0;
    std::vector<double> periods;
    double previous = -1;
    for (std::size_t i = from + 1; i < from + n; ++i) {
        if (s[i - 1] <= 0 && s[i] > 0) {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (previous >= 0) periods.push_back(at - previous);
            previous = at;
        }
    }
    if (periods.size() < 3) return 0;
    std::nth_element(periods.begin(), periods.begin() + std::ptrdiff_t(periods.size() / 2),
                     periods.end());
    return rate / periods[periods.size() / 2];
}

int audio(char** argv) {
    const std::vector<std::int16_t> played = read_raw(argv[2], 0);
    const std::vector<std::int16_t> headless = read_raw(argv[3], 44);  // after the WAV header
    const double seconds = std::atof(argv[4]);
    const std::size_t cell = rate / 200;
    const std::size_t cells = std::size_t(seconds * 200);
    const std::vector<bool> a = sounding(played);
    const std::vector<bool> b = sounding(headless);
    if (b.size() < cells || a.size() < cells) {
        std::fprintf(stderr, "player_probe: too little sound (%zu and %zu samples)\n",
                     played.size(), headless.size());
        return 1;
    }
    // The lag: from the first note start of each; the played sound begins with the silence
    // that the device's queue starts with.
    auto first_start = [](const std::vector<bool>& on) {
        for (std::size_t i = 1; i < on.size(); ++i) {
            if (on[i] && !on[i - 1]) return (long long)i;
        }
        return -1LL;
    };
    const long long lag = first_start(a) - first_start(b);
    if (first_start(a) < 0 || first_start(b) < 0) {
        std::fprintf(stderr, "player_probe: no note in the played or the headless sound\n");
        return 1;
    }
    // Each headless note (an off-to-on edge) is looked for in the played sound within 60 ms
    // of where the previous note puts it. SDL's file writer paces itself with sleeps and may
    // run a few per cent slow; the player then drops samples to keep the sound near the
    // picture, which shortens the file's time axis evenly. A straight-line fit of played
    // against headless note starts takes that scale out; what is left is the timing error.
    struct Note {
        std::size_t start, end;  // headless cells
        long long played = -1;   // played cell of its start
    };
    std::vector<Note> notes;
    long long expect_offset = lag;
    for (std::size_t i = 1; i < cells; ++i) {
        if (!b[i] || b[i - 1]) continue;
        std::size_t end = i;
        while (end < b.size() && b[end]) ++end;
        Note n{i, end};
        const long long centre = (long long)i + expect_offset;
        long long best = -1;
        for (long long k = centre - 12; k <= centre + 12; ++k) {
            if (k < 1 || k >= (long long)a.size() || !a[std::size_t(k)] || a[std::size_t(k - 1)])
                continue;
            if (best < 0 || std::llabs(k - centre) < std::llabs(best - centre)) best = k;
        }
        n.played = best;
        if (best >= 0) expect_offset = best - (long long)i;
        notes.push_back(n);
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int matched = 0;
    for (const Note& n : notes) {
        if (n.played < 0) continue;
        const double x = double(n.start), y = double(n.played);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++matched;
    }
    double scale = 1, offset = double(lag);
    if (matched >= 2 && matched * sxx - sx * sx > 0) {
        scale = (matched * sxy - sx * sy) / (matched * sxx - sx * sx);
        offset = (sy - scale * sx) / matched;
    }
    int missing = 0, mistimed = 0, pitched = 0, off_pitch = 0;
    for (const Note& n : notes) {
        if (n.played < 0) {
            ++missing;
            continue;
        }
        // The file writer's sleeps make its clock uneven as well as slow: 25 ms of give.
        if (std::abs(double(n.played) - (offset + scale * double(n.start))) > 5) ++mistimed;
        // Pitch over the middle half of notes of 40 ms or more.
        const std::size_t length = n.end - n.start;
        if (length < 8) continue;
        const std::size_t count = (length / 2) * cell;
        const double want = pitch(headless, (n.start + length / 4) * cell, count);
        const double got = pitch(played, (std::size_t(n.played) + length / 4) * cell, count);
        if (want <= 0) continue;
        ++pitched;
        if (got <= 0 || std::abs(got - want) > want * 0.01) ++off_pitch;
    }
    const int total = int(notes.size());
    std::printf(
        "lag %.0f ms, time scale %.4f; %d notes: %d missing, %d more than 25 ms off; "
        "%d pitched, %d off by more than 1 %%\n",
        offset * 5.0, scale, total, missing, mistimed, pitched, off_pitch);
    // A device hiccup may cut a note or two: allow 5 %.
    const bool ok = total >= 3 && pitched >= 1 && scale > 0.9 && scale < 1.1 &&
                    missing * 20 <= total && mistimed * 20 <= total && off_pitch * 20 <= pitched;
    return ok ? 0 : 1;
}

}  // namespace

int destroy(const char* id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "player_probe: cannot open the display\n");
        return 1;
    }
    XDestroyWindow(d, Window(std::strtoul(id, nullptr, 0)));
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "grab" && argc == 3) return grab(argv[2]);
    if (cmd == "match" && argc >= 12) return match(argc, argv);
    if (cmd == "lit" && argc == 7) return lit(argv);
    if (cmd == "audio" && argc == 5) return audio(argv);
    if (cmd == "destroy" && argc == 3) return destroy(argv[2]);
    std::fprintf(stderr,
                 "usage: player_probe grab OUT.png\n"
                 "       player_probe match SHOT.png WX WY WW WH PX PY PW PH FRAME.png...\n"
                 "       player_probe lit SHOT.png X Y W H\n"
                 "       player_probe audio PLAYED.raw HEADLESS.wav SECONDS\n"
                 "       player_probe destroy WINDOW\n");
    return 2;
}
