#include "app/project_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>

#include "app/input.hpp"
#include "authoring/png.hpp"
#include "authoring/project.hpp"
#include "authoring/text_import.hpp"
#include "authoring/timeline.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"

namespace app {
namespace {

namespace fs = std::filesystem;

// --- The example project of `marquee new` --------------------------------------------------

struct StarterFile {
    const char* name;
    const char* text;
};

constexpr const char* starter_toml =
    R"(# An intro project. Every setting left out keeps the value of the shipped intro;
# docs/project-format.md describes them all. Check with `marquee check DIR`.

[picture]
file = "picture.png"        # any PNG: fitted to 320x200 and reduced to 256 colours
fit = "crop"                # crop (fill the screen), pad (black borders) or stretch
dither = "floyd-steinberg"  # or "none"
reserve = [[224, 255]]      # palette entries kept out of the picture, for the text

# The text colours: entries 224..255 run from pale yellow to deep red.
[[picture.colours]]
first = 224
last = 255
from = [63, 63, 32]
to = [63, 8, 0]

[text]
file = "scroll_text.txt"    # UTF-8; commands in square brackets, see docs/guide.md

[song]
file = "tune.mml"           # a note text (docs/mml.md) or a MIDI file
music_on = false            # the text switches it on with [M 1]

[effects]
text = 1                    # how the starting text screen goes: 0..3
picture_in = 8              # how the picture comes in: 0..9
picture_out = 5             # how it goes when a key is pressed: 0..10

[scroller]
font = 3                    # 0..7; font 3 is the built-in 8x14 bank font
speed = 2                   # pixels a pass: 2, 4 or 8
band_y = 150                # screen row of the band's top (the glyphs sit 10 rows lower)
band_top = 140              # the band bounces between these rows
band_bottom = 160
bounce = "down"             # still, down or up
window_left = 16            # the text shows in screen columns 16..303
window_right = 304
masks = []                  # picture colours that stay in front of the text

[scroller.colour_map]
pattern = 1                 # a gradient from the top of the glyph cell to the bottom
start = 224                 # ... through entries 224..255

# Colour cycling: the 32 text colours rotate, one step every 2 frames.
[[cycle]]
slot = 0
first = 224
last = 255
speed = 2
mode = "up"
)";

constexpr const char* starter_text =
    "*** HELLO! ***   This is my first intro.   Change the words in scroll_text.txt, put your "
    "own picture in picture.png and your own tune in tune.mml, then run marquee check and "
    "marquee build.   [M 1]Music on!   [Td 1]Double height,   [Td 0]and back.   [Ts 1]Faster,   "
    "[Ts 0]and slower again.        \n";

constexpr const char* starter_tune =
    R"(; The tune, in the note language of docs/mml.md: tempo, default length, octave,
; then notes (c d e f g a b, + sharp, - flat, a length and dots), r for a rest.
t150 l8 o4 mn
c e g > c < g e c4   d f a > d < a f d4
e g b > e < b g e4   ms c c mn g4 ml > c2 < mn
r4
)";

const std::vector<StarterFile>& starter_files() {
    static const std::vector<StarterFile> files = {{"intro.toml", starter_toml},
                                                   {"scroll_text.txt", starter_text},
                                                   {"tune.mml", starter_tune}};
    return files;
}

// A 640x480 evening sea in true colour, with a dark sign across the lower part where the text
// runs, so that the first build shows what the picture importer does.
void starter_picture(std::vector<std::uint8_t>& rgb, int& w, int& h) {
    w = 640, h = 480;
    rgb.assign(std::size_t(w) * std::size_t(h) * 3, 0);
    std::mt19937 noise(1234);
    std::uniform_real_distribution<float> grain(-3.0f, 3.0f);
    const int horizon = 270;
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float r, g, b;
            if (y < horizon) {
                const float t = float(y) / horizon;
                r = mix(20, 250, t * t), g = mix(24, 140, t * t), b = mix(90, 80, t);
                const float dx = float(x - 430), dy = float(y - 235);
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < 55)
                    r = 255, g = mix(250, 210, d / 55), b = mix(220, 120, d / 55);
                else if (d < 140) {
                    const float glow = (140 - d) / 85 * 0.5f;
                    r = mix(r, 255, glow), g = mix(g, 200, glow), b = mix(b, 120, glow);
                }
            } else {
                const float t = float(y - horizon) / float(h - horizon);
                r = mix(150, 10, t), g = mix(70, 20, t), b = mix(80, 60, t);
                const float wave = std::sin(float(y) * 0.9f + std::sin(float(x) * 0.05f) * 2);
                const float near_sun =
                    std::max(0.0f, 1 - std::abs(float(x) - 430) / (60 + 120 * t));
                if (wave > 0.3f)
                    r = mix(r, 255, near_sun * 0.8f), g = mix(g, 190, near_sun * 0.7f),
                    b = mix(b, 110, near_sun * 0.5f);
            }
            // Hills on the left in front of the sea.
            const float hill = 300 - 60 * std::exp(-float((x - 120) * (x - 120)) / 9000.0f) -
                               35 * std::exp(-float((x - 260) * (x - 260)) / 5000.0f);
            if (float(y) > hill && x < 380 && y < 330)
                r = 25 + float(y - 250) * 0.1f, g = 20, b = 40;
            // The sign: screen rows 148..186 are source rows 355..447.
            if (y >= 355 && y < 447 && x >= 24 && x < 616) {
                const bool edge = y < 359 || y >= 443 || x < 28 || x >= 612;
                if (edge)
                    r = 180, g = 180, b = 200;
                else
                    r = mix(r, 10, 0.85f), g = mix(g, 8, 0.85f), b = mix(b, 20, 0.85f);
            }
            const float n = grain(noise);
            std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(std::clamp(r + n, 0.0f, 255.0f));
            p[1] = std::uint8_t(std::clamp(g + n, 0.0f, 255.0f));
            p[2] = std::uint8_t(std::clamp(b + n, 0.0f, 255.0f));
        }
    }
}

struct Args {
    std::string project;
    std::string output;
    std::string player;
    std::string target;
    bool quiet = false;
    bool timeline = false;
};

// Prints the findings and the importers' notes; true when there is no error.
bool report(const authoring::ProjectOutcome& p, const std::string& project, bool quiet) {
    int errors = 0, warnings = 0;
    for (const auto& d : p.diagnostics) {
        std::fprintf(stderr, "%s\n", d.text().c_str());
        (d.severity == authoring::Severity::error ? errors : warnings)++;
    }
    if (!quiet)
        for (const auto& n : p.notes) std::printf("%s\n", n.c_str());
    if (errors || warnings) {
        std::fprintf(stderr, "%s: %d error%s, %d warning%s\n", project.c_str(), errors,
                     errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    } else if (!quiet) {
        std::printf("%s: no errors\n", project.c_str());
    }
    return errors == 0 && p.data;
}

// The scroll text file that intro.toml names in its [text] table (or as text.file), for the
// timeline's line and column numbers; empty when it cannot be found.
std::string text_file_of(const std::string& project) {
    std::error_code ec;
    const fs::path toml = fs::is_directory(project, ec)
                              ? fs::path(project) / authoring::project_file_name
                              : fs::path(project);
    std::ifstream in(toml, std::ios::binary);
    const auto trim = [](std::string v) {
        const std::size_t first = v.find_first_not_of(" \t\r");
        const std::size_t last = v.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : v.substr(first, last - first + 1);
    };
    std::string line, table;
    while (std::getline(in, line)) {
        line = trim(line.substr(0, line.find('#')));
        if (!line.empty() && line[0] == '[') {
            // A table or an array-of-tables header ends the [text] table.
            const std::size_t name = std::min(line.find_first_not_of('['), line.size());
            table = trim(line.substr(name, line.find(']', name) - name));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        if (!((key == "file" && table == "text") || (key == "text.file" && table.empty())))
            continue;
        const std::size_t open = line.find('"', eq);
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return {};
        return (toml.parent_path() / line.substr(open + 1, close - open - 1)).string();
    }
    return {};
}

std::string seconds(vpc::Nanos t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", double(t) / 1e9);
    return buf;
}

// The table of `check --timeline`, columns aligned to their widest entry.
void print_timeline(const authoring::Timeline& t, const std::string& file) {
    std::vector<std::array<std::string, 5>> rows = {
        {"where", "command", "pass", "time (s)", "what it changed"}};
    for (const auto& c : t.commands) {
        // Without the text file's positions, the place is the byte in the data set's text.
        const std::string where = c.where.line > 0 ? file + ":" + std::to_string(c.where.line) +
                                                         ":" + std::to_string(c.where.column)
                                                   : "byte " + std::to_string(c.open);
        if (c.pass == 0) {
            rows.push_back({where, c.text, "-", "-", c.effect + " (not reached)"});
        } else {
            rows.push_back({where, c.text, std::to_string(c.pass), seconds(c.time), c.effect});
        }
    }
    std::array<std::size_t, 5> width{};
    for (const auto& r : rows)
        for (std::size_t i = 0; i < 4; ++i) width[i] = std::max(width[i], r[i].size());
    for (const auto& r : rows) {
        // Numbers right-aligned, words left-aligned.
        std::printf("%-*s  %-*s  %*s  %*s  %s\n", int(width[0]), r[0].c_str(), int(width[1]),
                    r[1].c_str(), int(width[2]), r[2].c_str(), int(width[3]), r[3].c_str(),
                    r[4].c_str());
    }
    if (t.commands.empty()) std::printf("(no commands in the text)\n");
    if (t.reached_end) {
        std::printf(
            "one pass through the text: %s s, passes 1..%lld (first character read at %s s, end "
            "marker at %s s)\n",
            seconds(t.end_time - t.first_read).c_str(), static_cast<long long>(t.end_pass),
            seconds(t.first_read).c_str(), seconds(t.end_time).c_str());
    } else {
        std::printf("the end marker was not reached within %s virtual seconds (%lld passes)\n",
                    seconds(t.limit).c_str(), static_cast<long long>(t.passes_run));
    }
}

int run_check(const Args& a) {
    const auto p = authoring::load_project(a.project);
    const bool good = report(p, a.project, a.quiet);
    if (!a.timeline) return good ? 0 : 1;
    if (!good) {
        std::fprintf(stderr, "marquee check: no timeline for a project with errors\n");
        return 1;
    }
    // Positions come from the text file as imported; they are used only when its bytes are
    // the data set's text (the build appends the end marker after them).
    const std::string file = text_file_of(a.project);
    std::optional<authoring::ScriptText> text;
    if (!file.empty()) {
        auto r = authoring::import_text(file);
        if (r && r->bytes.size() <= p.data->scroll_text.size() &&
            std::equal(r->bytes.begin(), r->bytes.end(), p.data->scroll_text.begin())) {
            text = std::move(r.value());
        }
    }
    const auto t = authoring::make_timeline(*p.data, text ? &*text : nullptr);
    std::printf("\n");
    print_timeline(t, text ? fs::path(text->file).filename().string() : std::string("text"));
    return t.reached_end ? 0 : 1;
}

// What `build` writes: an image, a copy of the native player or of the DOS program.
enum class Target { image, native, dos };

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

Target target_of(const Args& a) {
    if (a.target == "dos") return Target::dos;
    if (a.target == "native") return Target::native;
    const std::string ext = lower(fs::path(a.output).extension().string());
    if (ext == ".mqi") return Target::image;
    if (ext == ".exe") return Target::dos;
    return Target::native;
}

// The player program beside marquee: `intro`, or the DOS program `dosintro.exe`.
std::string default_player(Target target) {
    const char* name = target == Target::dos ? "dosintro.exe" : "intro";
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return name;
    return (self.parent_path() / name).string();
}

// Why a file name is no DOS name (8 characters, a dot and 3 more, from the characters DOS
// allows), or empty when it is one.
std::string dos_name_fault(const std::string& file) {
    static const std::string allowed = "!#$%&'()-@^_`{}~";
    const std::size_t dot = file.find('.');
    const std::string base = file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    if (base.empty()) return "it has no name before the dot";
    if (base.size() > 8) return "its name has more than 8 characters";
    if (ext.find('.') != std::string::npos) return "it has more than one dot";
    if (ext.size() > 3) return "its extension has more than 3 characters";
    for (char c : base + ext) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && allowed.find(c) == std::string::npos)
            return std::string("it holds the character '") + c + "'";
    }
    return {};
}

int fail(const std::string& message) {
    std::fprintf(stderr, "marquee build: %s\n", message.c_str());
    return 1;
}

// A copy of the player with `data` in place of its data set, written beside `out` and renamed
// over it, so that a failure never leaves a half-written program.
int write_intro(const std::string& player, const std::string& out, const intro::IntroData& data,
                Target kind) {
    auto read = authoring::read_file_bytes(player);
    if (!read) {
        return fail(player + ": cannot read the " +
                    (kind == Target::dos ? "DOS program" : "intro program") +
                    " (give it with --player): " + read.error().message);
    }
    std::vector<std::uint8_t>& bytes = read.value();
    const auto markers = find_image_markers(bytes);
    if (markers.size() != 1) {
        return fail(player + ": holds the data set marker " + std::to_string(markers.size()) +
                    " times; an intro program holds it exactly once");
    }
    const std::size_t start = markers.front() + intro::image_marker.size();
    if (bytes.size() - start < intro::intro_data_size)
        return fail(player + ": its data set is cut short");
    std::memcpy(bytes.data() + start, &data, intro::intro_data_size);

    // A DOS program is data on this system; a native one keeps the player's permissions.
    struct stat st {};
    mode_t mode = 0755;
    if (::stat(player.c_str(), &st) == 0) mode = st.st_mode & 07777;
    mode |= S_IXUSR | S_IRUSR | S_IWUSR;
    if (kind == Target::dos) mode = (mode & ~mode_t(0111)) | S_IRUSR | S_IWUSR;

    const fs::path target(out);
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(out + ": cannot create a file in " + dir.string() + ": " +
                    std::strerror(errno));
    bool good = true;
    for (std::size_t done = 0; good && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            good = false;
        else
            done += std::size_t(n);
    }
    good = good && ::fchmod(fd, mode) == 0;
    good = ::close(fd) == 0 && good;
    if (!good) {
        std::remove(temp.c_str());
        return fail(out + ": cannot write: " + std::strerror(errno));
    }
    // Read back: the copy must give exactly this data set.
    auto back = load_input(temp);
    if (!back || std::memcmp(back.value().get(), &data, intro::intro_data_size) != 0) {
        std::remove(temp.c_str());
        return fail(out + ": the written intro does not read back as the data set");
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(out + ": cannot rename into place: " + ec.message());
    }
    return 0;
}

int run_build(const Args& a) {
    auto p = authoring::load_project(a.project);
    if (!report(p, a.project, a.quiet)) {
        std::fprintf(stderr, "marquee build: nothing written\n");
        return 1;
    }
    const Target target = target_of(a);
    if (target == Target::dos) {
        const std::string fault = dos_name_fault(fs::path(a.output).filename().string());
        if (!fault.empty()) {
            std::fprintf(stderr,
                         "marquee build: warning: %s: not a DOS file name (8.3): %s; DOS may "
                         "not find or start it under this name\n",
                         a.output.c_str(), fault.c_str());
        }
    }
    if (target == Target::image) {
        auto written = intro::write_image(a.output, *p.data);
        if (!written) return fail(written.error().text());
        auto back = intro::read_image(a.output);
        if (!back || std::memcmp(back.value().get(), p.data.get(), intro::intro_data_size) != 0) {
            std::remove(a.output.c_str());
            return fail(a.output + ": the image does not read back as the data set");
        }
    } else {
        const int r = write_intro(a.player.empty() ? default_player(target) : a.player, a.output,
                                  *p.data, target);
        if (r) return r;
    }
    if (!a.quiet) std::printf("wrote %s\n", a.output.c_str());
    return 0;
}

int run_new(const Args& a) {
    std::error_code ec;
    const fs::path dir(a.project);
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            std::fprintf(stderr, "marquee new: %s: exists and is not a folder\n",
                         a.project.c_str());
            return 1;
        }
        if (!fs::is_empty(dir, ec)) {
            std::fprintf(stderr, "marquee new: %s: the folder is not empty; nothing written\n",
                         a.project.c_str());
            return 1;
        }
    }
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "marquee new: %s: cannot create: %s\n", a.project.c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const StarterFile& f : starter_files()) {
        std::ofstream out(dir / f.name, std::ios::binary);
        out << f.text;
        if (!out) {
            std::fprintf(stderr, "marquee new: %s: cannot write\n",
                         (dir / f.name).string().c_str());
            return 1;
        }
    }
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    starter_picture(rgb, w, h);
    auto png = authoring::write_png_rgb((dir / "picture.png").string(), w, h, rgb);
    if (!png) {
        std::fprintf(stderr, "marquee new: %s\n", png.error().text().c_str());
        return 1;
    }
    std::printf("made %s: intro.toml, picture.png, scroll_text.txt, tune.mml\n", a.project.c_str());
    std::printf(
        "next: marquee check %s\n      marquee play %s\n      marquee build %s -o my_intro\n",
        a.project.c_str(), a.project.c_str(), a.project.c_str());
    return 0;
}

}  // namespace

void add_project_commands(CLI::App& app, std::function<int()>& run) {
    auto args = std::make_shared<Args>();
    CLI::App* check =
        app.add_subcommand("check", "Check every limit of a project; exit 1 on errors");
    check->add_option("project", args->project, "The project folder or its intro.toml")->required();
    check->add_flag("-q,--quiet", args->quiet, "Print only errors and warnings");
    check->add_flag("--timeline", args->timeline,
                    "Run the intro headless through one pass of the text and list when each "
                    "command runs (pass, virtual time)");
    check->callback([args, &run] { run = [args] { return run_check(*args); }; });

    CLI::App* build = app.add_subcommand("build",
                                         "Make a standalone intro: a program, a DOS program (-o "
                                         "NAME.EXE) or an image (-o FILE.mqi)");
    build->add_option("project", args->project, "The project folder or its intro.toml")->required();
    build
        ->add_option("-o,--output", args->output,
                     "The intro to write: a program, NAME.EXE for DOS or FILE.mqi for an image")
        ->required();
    build
        ->add_option("--target", args->target,
                     "native (the window player) or dos (a DOS EXE); by default dos for "
                     "FILE.EXE, any case, and native otherwise")
        ->check(CLI::IsMember({"native", "dos"}));
    build->add_option("--player", args->player,
                      "The program to copy (default: intro or dosintro.exe beside marquee)");
    build->add_flag("-q,--quiet", args->quiet, "Print only errors and warnings");
    build->callback([args, &run] { run = [args] { return run_build(*args); }; });

    CLI::App* make = app.add_subcommand("new", "Make a working example project in a new folder");
    make->add_option("dir", args->project, "The folder to make (it must not exist or be empty)")
        ->required();
    make->callback([args, &run] { run = [args] { return run_new(*args); }; });
}

}  // namespace app
