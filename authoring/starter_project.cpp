/*
 * Supplies the contents of a new intro project, either a built-in starter or a copy of an example
 * folder. The starter is three fixed texts plus a picture computed pixel by pixel, and the texts
 * refer to each other's file names, palette range and screen rows, so they change together. For
 * examples, one function lists the folders holding a project file, and another gathers one
 * folder's files into memory and rewrites its project file so that the copy no longer points to
 * files above the folder. Nothing here writes to disk.
 */
#include "authoring/starter_project.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "authoring/project.hpp"
#include "authoring/text_import.hpp"

namespace authoring {
namespace {

// The range 224..255 appears in the reserve, colours, colour_map and cycle settings and has to
// stay the same in all of them. Cycling would otherwise rotate picture colours, or the gradient
// would use entries the text colours don't fill.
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

// The adjacent literals join into one line with a single newline at its end, so the runs of spaces
// are part of the scroll. [M 1] has to stay as long as starter_toml sets music_on to false.
constexpr const char* starter_text =
    "*** HELLO! ***   This is my first intro.   Change the words in scroll_text.txt, put your "
    "own picture in picture.png and your own tune in tune.mml, then run marquee check and "
    "marquee build.   [M 1]Music on!   [Td 1]Double height,   [Td 0]and back.   [Ts 1]Faster,   "
    "[Ts 0]and slower again.        \n";

// Each > is paired with a later <, so every phrase starts again from octave 4; an unpaired one
// would shift all the notes after it.
constexpr const char* starter_tune =
    R"(; The tune, in the note language of docs/mml.md: tempo, default length, octave,
; then notes (c d e f g a b, + sharp, - flat, a length and dots), r for a rest.
t150 l8 o4 mn
c e g > c < g e c4   d f a > d < a f d4
e g b > e < b g e4   ms c c mn g4 ml > c2 < mn
r4
)";

}  // namespace

// The names here must match the file settings in starter_toml. That text also names picture.png,
// which is not in this list: its pixels come from starter_picture. The list is built on the first
// call and lives until the program ends, so the returned reference stays valid.
const std::vector<StarterFile>& starter_files() {
    static const std::vector<StarterFile> files = {{"intro.toml", starter_toml},
                                                   {"scroll_text.txt", starter_text},
                                                   {"tune.mml", starter_tune}};
    return files;
}

// A 640x480 evening sea in true colour, with a dark sign across the lower part where the text
// runs, so that the first build shows what the picture importer does.
StarterPicture starter_picture() {
    // Each pixel is painted in layers, later ones covering earlier ones: sky or sea, hills, sign,
    // then grain. The coordinates are fixed numbers for a 640x480 picture and do not scale with
    // width and height.
    StarterPicture pic;
    const int w = pic.width, h = pic.height;
    std::vector<std::uint8_t>& rgb = pic.rgb;
    rgb.assign(std::size_t(w) * std::size_t(h) * 3, 0);
    // The fixed seed makes repeated calls give the same picture.
    std::mt19937 noise(1234);
    std::uniform_real_distribution<float> grain(-3.0f, 3.0f);
    const int horizon = 270;
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float r, g, b;
            if (y < horizon) {
                const float t = float(y) / horizon;
                // Squaring t keeps red and green low for longer: halfway down the sky t * t is
                // 0.25, so red is 77.5 rather than 135.
                r = mix(20, 250, t * t), g = mix(24, 140, t * t), b = mix(90, 80, t);
                // The sun is a disc of radius 55 around column 430, row 235. It would reach row
                // 290, but the sea branch takes over at row 270 and cuts it off at the horizon.
                // The glow starts at half strength on the rim and fades to nothing at distance
                // 140.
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
                // The inner sine shifts the phase by up to 2 radians along x, which bends the wave
                // lines instead of leaving them straight.
                const float wave = std::sin(float(y) * 0.9f + std::sin(float(x) * 0.05f) * 2);
                // The reflection widens towards the viewer, from 60 columns either side at the
                // horizon to nearly 180 at the bottom. At row 312 t is 0.2 and the reach 84, so
                // column 472 gets 1 - 42 / 84 = 0.5.
                const float near_sun =
                    std::max(0.0f, 1 - std::abs(float(x) - 430) / (60 + 120 * t));
                if (wave > 0.3f)
                    r = mix(r, 255, near_sun * 0.8f), g = mix(g, 190, near_sun * 0.7f),
                    b = mix(b, 110, near_sun * 0.5f);
            }
            // Hills on the left in front of the sea.
            const float hill = 300 - 60 * std::exp(-float((x - 120) * (x - 120)) / 9000.0f) -
                               35 * std::exp(-float((x - 260) * (x - 260)) / 5000.0f);
            // Rows count downwards, so hill is the top edge of the slope: about row 239 at column
            // 120.
            if (float(y) > hill && x < 380 && y < 330)
                r = 25 + float(y - 250) * 0.1f, g = 20, b = 40;
            // The sign: screen rows 148..186 are source rows 355..447.
            if (y >= 355 && y < 447 && x >= 24 && x < 616) {
                // A frame four pixels wide; inside it 15% of the scene still shows through the
                // dark fill.
                const bool edge = y < 359 || y >= 443 || x < 28 || x >= 612;
                if (edge)
                    r = 180, g = 180, b = 200;
                else
                    r = mix(r, 10, 0.85f), g = mix(g, 8, 0.85f), b = mix(b, 20, 0.85f);
            }
            // One draw serves all three channels, so the grain changes brightness rather than hue.
            // Clamping must come before the casts, since 255 plus grain does not fit a byte.
            const float n = grain(noise);
            std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(std::clamp(r + n, 0.0f, 255.0f));
            p[1] = std::uint8_t(std::clamp(g + n, 0.0f, 255.0f));
            p[2] = std::uint8_t(std::clamp(b + n, 0.0f, 255.0f));
        }
    }
    return pic;
}

namespace fs = std::filesystem;

// A folder that cannot be opened gives an empty list. Directory order is unspecified, hence the
// sort by name. An example without a README, or with another form of first line, is still listed,
// with an empty description.
std::vector<ExampleProject> example_projects(const std::string& examples_dir) {
    std::vector<ExampleProject> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(examples_dir, ec)) {
        if (!entry.is_directory(ec) || !fs::exists(entry.path() / project_file_name, ec)) continue;
        ExampleProject e{entry.path().filename().string(), {}};
        // "# NAME: what it is" gives "what it is".
        std::ifstream readme(entry.path() / "README.md");
        std::string first;
        if (std::getline(readme, first)) {
            const std::size_t colon = first.find(": ");
            if (first.rfind("# ", 0) == 0 && colon != std::string::npos)
                e.description = first.substr(colon + 2);
        }
        found.push_back(std::move(e));
    }
    std::sort(found.begin(), found.end(),
              [](const ExampleProject& a, const ExampleProject& b) { return a.name < b.name; });
    return found;
}

// Returns every file a copy needs, or the first error met. Loading the project first refuses
// broken examples and also yields project.files, the paths used below to find files outside the
// folder.
Result<std::vector<ProjectFile>> example_files(const std::string& example_dir) {
    const ProjectOutcome project = load_project(example_dir);
    if (!project.ok()) {
        return Error{example_dir, 0, 0,
                     "the example does not load without errors; `marquee check " + example_dir +
                         "` tells why"};
    }
    std::vector<ProjectFile> files;
    // Names are the paths within the new project, so a second file under the same name is refused
    // instead of overwriting the first.
    const auto add = [&](const fs::path& path, const std::string& name) -> Result<Ok> {
        for (const ProjectFile& f : files)
            if (f.name == name) return Error{path.string(), 0, 0, "a second file named " + name};
        auto bytes = read_file_bytes(path.string());
        if (!bytes) return bytes.error();
        files.push_back({name, std::move(bytes.value())});
        return Ok{};
    };
    // The folder's own files, in a stable order.
    std::error_code ec;
    std::vector<fs::path> own;
    for (auto it = fs::recursive_directory_iterator(example_dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Hidden entries are left out, and a hidden folder must not be entered either, or its
        // contents would be collected one by one.
        if (it->path().filename().string().front() == '.') {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) own.push_back(it->path());
    }
    // A failed increment also ends the walk, so without this check a partial listing would pass
    // for a complete one.
    if (ec) return Error{example_dir, 0, 0, "cannot read the folder: " + ec.message()};
    std::sort(own.begin(), own.end());
    for (const fs::path& path : own) {
        if (auto r = add(path, path.lexically_relative(example_dir).generic_string()); !r)
            return r.error();
    }
    // The files intro.toml names outside the folder come in under their own names.
    const auto toml = std::find_if(files.begin(), files.end(), [](const ProjectFile& f) {
        return f.name == project_file_name;
    });
    if (toml == files.end()) return Error{example_dir, 0, 0, "no intro.toml in the folder"};
    // Work goes on in a copy of the text because add may grow files, which invalidates the toml
    // iterator.
    std::string text(toml->bytes.begin(), toml->bytes.end());
    const std::string prefix = (fs::path(example_dir) / "").string();
    for (const std::string& path : project.files) {
        // With example_dir "examples/sea", the path "examples/sea/../shared/tune.mml" gives
        // written as "../shared/tune.mml", and the project file will then name just "tune.mml".
        // Paths inside the folder were already collected by the walk, and paths without the prefix
        // keep their wording.
        if (path.rfind(prefix, 0) != 0) continue;
        const std::string written = path.substr(prefix.size());
        if (written.rfind("../", 0) != 0) continue;
        const fs::path outside(path);
        // The quotes are part of the search so that only the whole path matches, never the tail or
        // start of a longer string. A path spelled differently in the file, such as in single
        // quotes, ends in the error below.
        const std::string quoted = "\"" + written + "\"";
        const std::size_t at = text.find(quoted);
        if (at == std::string::npos)
            return Error{prefix + project_file_name, 0, 0,
                         "names " + written + " in a form that cannot be rewritten"};
        const std::string name = outside.filename().string();
        if (auto r = add(outside, name); !r) return r.error();
        // Licence files lying beside an outside file travel with it. Several files from one folder
        // would meet the same licence again, so a name already collected is skipped here rather
        // than passed to add, which would refuse it.
        for (const auto& beside : fs::directory_iterator(outside.parent_path(), ec)) {
            const std::string n = beside.path().filename().string();
            const bool copied = std::any_of(files.begin(), files.end(),
                                            [&](const ProjectFile& f) { return f.name == n; });
            if (n.rfind("LICENSE", 0) == 0 && !copied)
                if (auto r = add(beside.path(), n); !r) return r.error();
        }
        for (std::size_t p = at; p != std::string::npos; p = text.find(quoted, p + name.size()))
            text.replace(p, quoted.size(), "\"" + name + "\"");
    }
    // The entry still holds the bytes as read, so the rewritten text replaces them once all paths
    // are done.
    for (ProjectFile& f : files)
        if (f.name == project_file_name) f.bytes.assign(text.begin(), text.end());
    return files;
}

}  // namespace authoring
