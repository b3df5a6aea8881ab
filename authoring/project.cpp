/*
 * Loads an intro project: it parses intro.toml, imports the files named there and fills an
 * IntroData, gathering findings as it goes instead of stopping at the first fault. load_project
 * hands the path to a Loader, whose run calls one read function for each section; these take
 * values through Fields, which checks type and range and records errors with their place. The
 * order of the sections matters, because fonts are checked against the scroller's settings, mask
 * regions need the imported picture, and the script check looks at everything read before it.
 * Absent keys keep the starting values. The outcome also carries the files read, notes, palette
 * entries kept from the picture and the exit line.
 */
#include "authoring/project.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "authoring/font_import.hpp"
#include "authoring/palette_region.hpp"
#include "authoring/picture_import.hpp"
#include "authoring/script_check.hpp"
#include "authoring/song_import.hpp"
#include "authoring/suggest.hpp"
#include "authoring/text_import.hpp"
#include "authoring/toml_keys.hpp"
#include "scroller/glyph.hpp"

namespace authoring {

// The 8x14 font of the shipped intro's bank slot 0, built in so that a project that names no
// bank font still shows text in the default font 3.
extern const std::array<std::uint8_t, 256 * 14> builtin_bank_font;

namespace {

namespace fs = std::filesystem;

// The words carry their article so that they fit after "must be ..., not " in a message. The
// default case takes TOML's date, time and date-time values.
const char* type_name(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::table:
            return "a table";
        case toml::node_type::array:
            return "an array";
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "an integer";
        case toml::node_type::floating_point:
            return "a number with a fraction";
        case toml::node_type::boolean:
            return "true or false";
        default:
            return "a date or time";
    }
}

// A TOML syntax error in words of the fault, with the reader's own description after it.
std::string toml_syntax_message(std::string_view description) {
    // Works by finding pieces of toml++'s English description, so it depends on that library's
    // wording. A text that matches nothing still gives "not valid TOML" with the full detail, so
    // no information is lost.
    const std::string d(description);
    auto has = [&](std::string_view part) { return d.find(part) != std::string::npos; };
    std::string ours;
    // The first match wins, so narrow tests stand before wide ones: "cannot redefine existing
    // table" also contains "cannot redefine existing" and would otherwise be reported as a key set
    // twice.
    if (has("parsing string") &&
        (has("control characters") || has("end-of-line") || has("end-of-file")))
        ours = "missing closing quote";
    else if (has("table header") && has("expected ']'"))
        ours = "missing closing ] of the [table] name";
    else if (has("parsing array") && (has("end-of-file") || has("expected ']'")))
        ours = "missing closing ] of the array";
    else if (has("parsing inline table"))
        ours = "an inline table { ... } is not closed or not well formed";
    else if (has("cannot redefine existing table"))
        ours = "this table is already defined above";
    else if (has("cannot redefine existing"))
        ours = "this key is already set above";
    else if (has("expected '='"))
        ours = "expected = after the key (a key with spaces in it needs quotes)";
    else if (has("expected value"))
        ours = "a value must follow the =";
    else if (has("expected digit") || has("parsing decimal") || has("parsing integer"))
        ours = "not a number";
    else
        ours = "not valid TOML";
    // Drops the reader's opening words, as the message already says that parsing failed: "Error
    // while parsing key: ..." is shown as "key: ...".
    std::string detail = d;
    const std::string prefix = "Error while parsing ";
    if (detail.rfind(prefix, 0) == 0) detail = detail.substr(prefix.size());
    return ours + " (TOML reader: " + detail + ")";
}

// Reads intro.toml's fields with a finding for each fault, at the field's line and column.
class Fields {
  public:
    // `out` is kept by reference and must outlive this object; findings go straight into the
    // caller's list.
    Fields(std::string file, Diagnostics& out) : file_(std::move(file)), out_(out) {}

    // Records the finding and returns, so the caller decides whether to go on. The region comes
    // from toml++ and gives where the value or key begins.
    void error(const toml::source_region& at, const std::string& message) {
        out_.push_back(
            {Severity::error, Error{file_, int(at.begin.line), int(at.begin.column), message}});
    }
    void warning(const toml::source_region& at, const std::string& message) {
        out_.push_back(
            {Severity::warning, Error{file_, int(at.begin.line), int(at.begin.column), message}});
    }
    const std::string& file() const { return file_; }

    // Every key of `t` must be one of `known`.
    void only(const toml::table& t, const std::string& path,
              std::initializer_list<std::string_view> known) {
        // An unknown key is reported at the key itself, not at its value, and the rest of the
        // table is still read.
        for (auto&& [k, v] : t) {
            if (std::find(known.begin(), known.end(), k.str()) != known.end()) continue;
            std::string list;
            for (auto name : known) list += (list.empty() ? "" : ", ") + std::string(name);
            const std::vector<std::string_view> names(known);
            // A close match among the known names is offered as a suggestion, and the full list
            // follows in either case.
            const auto near = nearest_name(k.str(), names);
            error(k.source(), "unknown key \"" + join(path, std::string(k.str())) + "\"; " +
                                  (near ? "did you mean \"" + *near + "\"? " : std::string()) +
                                  (path.empty() ? "the top level" : "[" + path + "]") + " takes " +
                                  list);
        }
    }

    // Null means either that the key is absent, with no finding, or that it is not a table, with
    // an error. Callers treat both as nothing to read, and those that require the section add
    // their own message.
    const toml::table* table(const toml::table& t, const std::string& path, std::string_view key) {
        const toml::node* n = t.get(key);
        if (!n) return nullptr;
        if (!n->is_table()) {
            error(n->source(),
                  "\"" + join(path, std::string(key)) + "\" must be a table, not " + type_name(*n));
            return nullptr;
        }
        return n->as_table();
    }

    // A number written with a fraction is refused and not rounded, so 2.0 is an error where 2 is
    // meant. Both bounds are allowed values.
    std::optional<std::int64_t> integer(const toml::node& n, const std::string& name,
                                        std::int64_t lo, std::int64_t hi) {
        if (!n.is_integer()) {
            error(n.source(), "\"" + name + "\" must be an integer, not " + type_name(n));
            return std::nullopt;
        }
        const std::int64_t v = n.as_integer()->get();
        // The callers' casts to narrower types rest on this test: a value returned lies in lo..hi,
        // and they pass bounds that fit the field.
        if (v < lo || v > hi) {
            error(n.source(), "\"" + name + "\" is " + std::to_string(v) + ", out of range " +
                                  std::to_string(lo) + ".." + std::to_string(hi));
            return std::nullopt;
        }
        return v;
    }
    // An empty result stands for both an absent and a faulty key, and only the faulty one has been
    // reported. A caller that requires the key must ask the table whether it is there.
    std::optional<std::int64_t> integer(const toml::table& t, const std::string& path,
                                        std::string_view key, std::int64_t lo, std::int64_t hi) {
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        return integer(*n, join(path, std::string(key)), lo, hi);
    }
    std::optional<bool> boolean(const toml::table& t, const std::string& path,
                                std::string_view key) {
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        if (!n->is_boolean()) {
            error(n->source(), "\"" + join(path, std::string(key)) +
                                   "\" must be true or false, not " + type_name(*n));
            return std::nullopt;
        }
        return n->as_boolean()->get();
    }
    // As with integer, an empty result means absent or already reported.
    std::optional<std::string> string(const toml::table& t, const std::string& path,
                                      std::string_view key) {
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        if (!n->is_string()) {
            error(n->source(), "\"" + join(path, std::string(key)) + "\" must be a string, not " +
                                   type_name(*n));
            return std::nullopt;
        }
        const std::string& v = n->as_string()->get();
        // A NUL would end the name that the file system sees, so another file would be read.
        if (v.find('\0') != std::string::npos) {
            error(n->source(), "\"" + join(path, std::string(key)) +
                                   "\" holds a NUL character (\\u0000), which no name may hold");
            return std::nullopt;
        }
        return v;
    }
    // One of `choices`, or nothing (with an error) when it is not.
    std::optional<int> choice(const toml::table& t, const std::string& path, std::string_view key,
                              std::initializer_list<std::pair<std::string_view, int>> choices) {
        // The node is fetched here as well as in string, because the error for an unknown word
        // needs its place.
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        auto s = string(t, path, key);
        if (!s) return std::nullopt;
        // The comparison is exact, including upper and lower case.
        for (auto& [name, v] : choices)
            if (name == *s) return v;
        std::string list;
        std::vector<std::string_view> names;
        for (auto& [name, v] : choices) {
            list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
            names.push_back(name);
        }
        const auto near = nearest_name(*s, names);
        error(n->source(), "\"" + join(path, std::string(key)) + "\" is \"" + *s + "\"; " +
                               (near ? "did you mean \"" + *near + "\"? " : std::string()) +
                               "use " + list);
        return std::nullopt;
    }
    // An array of integers lo..hi.
    std::optional<std::vector<std::int64_t>> integers(const toml::table& t, const std::string& path,
                                                      std::string_view key, std::int64_t lo,
                                                      std::int64_t hi) {
        // An empty array gives an empty vector, which is not the same as no result: `masks = []`
        // clears the mask slots, while leaving the key out keeps them.
        const toml::node* n = t.get(key);
        if (!n) return std::nullopt;
        const std::string name = join(path, std::string(key));
        if (!n->is_array()) {
            error(n->source(),
                  "\"" + name + "\" must be an array of integers, not " + type_name(*n));
            return std::nullopt;
        }
        std::vector<std::int64_t> v;
        // The loop goes on after a bad entry so that each one is reported, but a single bad entry
        // voids the whole array.
        bool good = true;
        for (const toml::node& e : *n->as_array()) {
            auto x = integer(e, name + " entry", lo, hi);
            if (x)
                v.push_back(*x);
            else
                good = false;
        }
        if (!good) return std::nullopt;
        return v;
    }

    // Makes the dotted name used in messages: "scroller" and "font" give "scroller.font", and a
    // top-level key stands alone.
    static std::string join(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }

  private:
    std::string file_;
    Diagnostics& out_;
};

// Where one font comes from, as intro.toml or the defaults give it. For a font file the height is
// not known until import_font has read it, so the value here is only a placeholder until then.
struct FontSource {
    int selector = intro::rom_8x16_selector;
    int height = 16;
    std::string file;  // a bank font file; empty for ROM sets and the built-in font
    bool builtin = false;
    // Place of the font's value in intro.toml, for the error when its file is missing.
    toml::source_region where;
};

// Holds what the read functions share while one project loads. It serves for a single run, because
// run moves the outcome out of it.
class Loader {
  public:
    // Takes a project folder or the TOML file itself. dir_ is the base for the names in the file;
    // a bare "intro.toml" leaves it empty, which stands for the current directory.
    Loader(const std::string& path, const files::Source& source) : source_(source) {
        if (source.is_folder(path)) {
            dir_ = path;
            toml_path_ = (fs::path(path) / project_file_name).string();
        } else {
            toml_path_ = path;
            dir_ = fs::path(path).parent_path().string();
        }
    }

    ProjectOutcome run() {
        // Entered first, before anything can fail, because sort_findings ranks findings by
        // position in this list.
        out_.files.push_back(toml_path_);
        if (!source_.exists(toml_path_)) {
            // Tells a folder without its intro.toml from a path that does not exist at all; an
            // empty dir_ is asked about as ".".
            fail_file(toml_path_, source_.exists(dir_.empty() ? "." : dir_)
                                      ? "no such file; a project is a folder with an intro.toml"
                                      : "no such file or folder");
            return std::move(out_);
        }
        // Read as any project file is (a FIFO or device is refused, not waited on), then parsed.
        auto bytes = read_file_bytes(toml_path_, source_);
        if (!bytes) {
            add(bytes.error());
            return std::move(out_);
        }
        // A view of `bytes`, not a copy, so `bytes` has to stay alive until the parse is done.
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // Runs on the raw text before the parser sees it. Any such key ends the load, with each
        // one reported.
        if (const auto overlong = overlong_toml_keys(text, toml_path_); !overlong.empty()) {
            for (const Error& e : overlong) add(e);
            return std::move(out_);
        }
        toml::table root;
        // toml++ reports a syntax error by throwing, so there is one such finding at most and no
        // table to read further.
        try {
            root = toml::parse(text, toml_path_);
        } catch (const toml::parse_error& e) {
            out_.diagnostics.push_back(
                {Severity::error,
                 Error{toml_path_, int(e.source().begin.line), int(e.source().begin.column),
                       toml_syntax_message(e.description())}});
            return std::move(out_);
        }
        Fields f(toml_path_, out_.diagnostics);
        // Filled with the starting values first, so the read functions need only overwrite what
        // the project sets.
        auto data = std::make_unique<intro::IntroData>(intro::starting_values());
        // Points at the object and not at the unique_ptr, so it stays right when `data` is moved
        // into the outcome.
        d_ = data.get();
        f.only(root, "", {"picture", "text", "song", "effects", "scroller", "fonts", "cycle"});
        // The scroller comes before the fonts, as read_fonts tests glyph_offset against the height
        // of the font chosen there. The song comes before the text, whose script check needs to
        // know whether the song failed.
        read_effects(f, root);
        read_scroller(f, root);
        read_cycle(f, root);
        read_fonts(f, root);
        read_song(f, root);
        read_picture(f, root);
        // Needs both the regions from read_scroller and the picture from read_picture, so it can
        // run no earlier.
        resolve_mask_regions();
        read_text(f, root);
        // Handed over even if errors were found; a caller has to look at the diagnostics before it
        // uses the data.
        out_.data = std::move(data);
        sort_findings();
        return std::move(out_);
    }

  private:
    // Findings by file (intro.toml first, then the files in the order it names them), line
    // and column; findings of one place keep the order they were found in.
    void sort_findings() {
        auto rank = [this](const Diagnostic& d) {
            const auto at = std::find(out_.files.begin(), out_.files.end(), d.where.file);
            return std::tuple(at - out_.files.begin(), d.where.line, d.where.column);
        };
        std::stable_sort(
            out_.diagnostics.begin(), out_.diagnostics.end(),
            [&](const Diagnostic& a, const Diagnostic& b) { return rank(a) < rank(b); });
    }

    // The path of a file that intro.toml names, kept in the list of files read.
    std::string resolve(const std::string& name) {
        // Absolute names are used as they stand, others are taken from the project's folder and
        // not from the current directory.
        const std::string path =
            fs::path(name).is_absolute() || dir_.empty() ? name : (fs::path(dir_) / name).string();
        // A path is entered once, so calling this several times for one name, as read_fonts does,
        // adds no duplicates.
        if (std::find(out_.files.begin(), out_.files.end(), path) == out_.files.end())
            out_.files.push_back(path);
        return path;
    }
    // For faults with no place inside the file; line and column are 0.
    void fail_file(const std::string& file, const std::string& message) {
        out_.diagnostics.push_back({Severity::error, Error{file, 0, 0, message}});
    }
    void add(const Error& e) { out_.diagnostics.push_back({Severity::error, e}); }
    // A file that intro.toml names and that is not there: an error at the value that names it.
    bool missing(Fields& f, const toml::source_region& at, const std::string& key,
                 const std::string& name, const std::string& path) {
        // True means that the file is absent and the error has been recorded, so the caller only
        // has to leave.
        if (source_.exists(path)) return false;
        f.error(at,
                "\"" + key + "\" names \"" + name + "\", and there is no such file (" + path + ")");
        return true;
    }
    static std::string name_of(const std::string& path) {
        return fs::path(path).filename().string();
    }

    void read_effects(Fields& f, const toml::table& root) {
        const toml::table* t = f.table(root, "", "effects");
        if (!t) return;
        f.only(*t, "effects", {"text", "picture_in", "picture_out"});
        // The range includes both ends, so the last effect is the count less one.
        if (auto v = f.integer(*t, "effects", "text", 0, intro::text_effect_count - 1))
            d_->text_effect = std::uint8_t(*v);
        // Coming in, the fade out runs as the fade in, so picture_in stops at it.
        if (auto v = f.integer(*t, "effects", "picture_in", 0, intro::picture_fade_in))
            d_->picture_in_effect = std::uint8_t(*v);
        if (auto v = f.integer(*t, "effects", "picture_out", 0, intro::picture_effect_count - 1))
            d_->picture_out_effect = std::uint8_t(*v);
    }

    // Values go straight into the scroller settings. Tests that span several fields come after
    // them, so that they see the starting value of any key left out.
    void read_scroller(Fields& f, const toml::table& root) {
        const toml::table* t = f.table(root, "", "scroller");
        auto& s = d_->scroller;
        if (t) {
            const std::string p = "scroller";
            f.only(*t, p,
                   {"font", "speed", "double_height", "glyph_offset", "band_y", "band_top",
                    "band_bottom", "bounce", "window_left", "window_right", "masks", "mask_regions",
                    "colour_map"});
            if (auto v = f.integer(*t, p, "font", 0, 7)) s.font_number = std::uint8_t(*v);
            if (const toml::node* n = t->get("speed")) {
                // The range alone would let 3, 5, 6 and 7 through, so the exact values are tested
                // after it: 6 passes the first test and is refused by the second, 9 fails the
                // first.
                if (auto v = f.integer(*n, "scroller.speed", 2, 8)) {
                    if (*v == 2 || *v == 4 || *v == 8)
                        s.scroll_speed = std::uint16_t(*v);
                    else
                        f.error(n->source(), "\"scroller.speed\" is " + std::to_string(*v) +
                                                 "; use 2, 4 or 8 (pixels a pass)");
                }
            }
            if (auto v = f.boolean(*t, p, "double_height")) s.double_height = *v ? 1 : 0;
            // The offset can only be judged once the font heights are known, so its place is kept
            // for read_fonts. The flag limits that test to an offset the project sets itself.
            if (auto v = f.integer(*t, p, "glyph_offset", 0, 31)) {
                s.glyph_offset = std::uint16_t(*v);
                glyph_offset_at_ = t->get("glyph_offset")->source();
                glyph_offset_set_ = true;
            }
            if (auto v = f.integer(*t, p, "band_y", 0, 166)) s.band_y = std::uint16_t(*v);
            if (auto v = f.integer(*t, p, "band_top", 0, 166)) s.band_top = std::uint16_t(*v);
            if (auto v = f.integer(*t, p, "band_bottom", 1, 167)) s.band_bottom = std::uint16_t(*v);
            if (auto v = f.choice(*t, p, "bounce",
                                  {{"still", intro::bounce_still},
                                   {"down", intro::bounce_down},
                                   {"up", intro::bounce_up}}))
                s.bounce_mode = std::uint8_t(*v);
            if (auto v = f.integer(*t, p, "window_left", 0, 319)) s.window_left = std::uint16_t(*v);
            if (auto v = f.integer(*t, p, "window_right", 1, 320))
                s.window_right = std::uint16_t(*v);
            // Compares the values in effect, so one key alone can clash with the starting value of
            // the other. The starting window must not be empty: that is what ensures that one of
            // the keys is present for the error to point at.
            if (s.window_left >= s.window_right) {
                const toml::node* n =
                    t->get("window_left") ? t->get("window_left") : t->get("window_right");
                f.error(n->source(), "the window is empty: scroller.window_left (" +
                                         std::to_string(s.window_left) +
                                         ") must be less than scroller.window_right (" +
                                         std::to_string(s.window_right) + ")");
            }
            // Like the window test, this relies on the starting values not having this
            // combination, so that band_y or bounce is present when it fails.
            if (s.band_y == 0 && s.bounce_mode == intro::bounce_up) {
                f.error(t->get("band_y") ? t->get("band_y")->source() : t->get("bounce")->source(),
                        "the band starts on row 0 moving up, off the screen; start it lower or "
                        "move it down");
            }
            // Only gathers the regions; they become mask colours in resolve_mask_regions once
            // there is a picture to count in.
            if (const toml::node* n = t->get("mask_regions")) read_mask_regions(f, *n);
            if (const toml::node* n = t->get("masks")) {
                if (auto v = f.integers(*t, p, "masks", 0, 255)) {
                    if (v->size() > 8) {
                        f.error(n->source(), "\"scroller.masks\" lists " +
                                                 std::to_string(v->size()) + " colours; at most 8");
                    } else {
                        // A list given replaces the whole mask: with `masks = [5, 9]` the first
                        // two slots hold 5 and 9, and the others are set to no_mask_colour instead
                        // of keeping their starting values.
                        for (int i = 0; i < intro::mask_colour_count; ++i)
                            s.mask_colours[std::size_t(i)] =
                                std::size_t(i) < v->size() ? std::uint16_t((*v)[std::size_t(i)])
                                                           : intro::no_mask_colour;
                        // Kept in the order given, since resolve_mask_regions puts these before
                        // the entries it finds itself.
                        for (auto e : *v) mask_entries_.push_back(int(e));
                        masks_given_ = true;
                    }
                }
            }
            if (const toml::table* m = f.table(*t, p, "colour_map")) read_colour_map(f, *m);
        }
    }

    // scroller.mask_regions: [[x, y, width, height], ...] of the picture; their most used
    // entries fill the mask slots that scroller.masks leaves (once the picture is imported).
    void read_mask_regions(Fields& f, const toml::node& n) {
        // A faulty region is reported and left out, while the others are kept, so one typing error
        // does not hide the next.
        const std::string name = "scroller.mask_regions";
        const toml::array* list = n.as_array();
        if (!list) {
            f.error(n.source(), "\"" + name +
                                    "\" must be an array of regions [x, y, width, height], not " +
                                    type_name(n));
            return;
        }
        for (const toml::node& e : *list) {
            const toml::array* a = e.as_array();
            if (!a || a->size() != 4) {
                f.error(e.source(), "a region of \"" + name +
                                        "\" is [x, y, width, height] in picture pixels, four "
                                        "integers");
                continue;
            }
            PictureRegion r;
            // In the order of the array, so that part i of the region goes to the member it stands
            // for.
            int* parts[] = {&r.x, &r.y, &r.width, &r.height};
            bool good = true;
            for (std::size_t i = 0; i < 4; ++i) {
                // Limits each number by itself; region_fault then judges the region as a whole.
                auto v = f.integer((*a)[i], name + " region", 0, 320);
                if (v)
                    *parts[i] = int(*v);
                else
                    good = false;
            }
            if (!good) continue;
            if (const std::string fault = region_fault(r); !fault.empty()) {
                f.error(e.source(), "\"" + name + "\": " + fault);
                continue;
            }
            mask_regions_.push_back(r);
        }
        // Kept for the warning that the masks do not cover the regions, which can only be given
        // after the import.
        mask_regions_at_ = n.source();
        has_mask_regions_ = true;
    }

    // The regions' entries, most used over all of them first, after the masks given (or in
    // place of the default mask when none are given), up to the 8 slots.
    void resolve_mask_regions() {
        // Without a region that holds, or when the picture failed to import, the masks stay as
        // read_scroller left them.
        if (!has_mask_regions_ || mask_regions_.empty() || !picture_imported_) return;
        // Pixels used by each palette entry, over all regions. Where regions overlap, a pixel
        // counts once for each of them, here and in `total` alike, so the share stays consistent.
        std::array<int, 256> count{};
        int total = 0;
        for (const PictureRegion& r : mask_regions_) {
            for (const EntryUse& u : entries_in_region(d_->picture, r))
                count[std::size_t(u.entry)] += u.pixels;
            total += r.width * r.height;
        }
        // Masks given by hand keep their slots. Without them the list starts empty, which drops
        // the default mask.
        std::vector<int> entries = masks_given_ ? mask_entries_ : std::vector<int>{};
        std::vector<EntryUse> used;
        // Built in rising entry order; the stable sort then keeps the lower entry first among
        // equal counts, so the result is the same on each run.
        for (int e = 0; e < 256; ++e)
            if (count[std::size_t(e)]) used.push_back({e, count[std::size_t(e)]});
        std::stable_sort(used.begin(), used.end(),
                         [](const EntryUse& a, const EntryUse& b) { return a.pixels > b.pixels; });
        int covered = 0;
        for (const EntryUse& u : used) {
            // An entry that already has a slot takes no second one, but its pixels count as
            // covered.
            if (std::find(entries.begin(), entries.end(), u.entry) != entries.end()) {
                covered += u.pixels;
                continue;
            }
            // Goes on instead of leaving the loop, because a less used entry further down may be
            // among the masks given by hand and must still be counted.
            if (entries.size() == std::size_t(intro::mask_colour_count)) continue;
            entries.push_back(u.entry);
            covered += u.pixels;
        }
        auto& s = d_->scroller;
        std::string list;
        // Writes all slots, so that those past the list are cleared and nothing is left of an
        // earlier mask.
        for (int i = 0; i < intro::mask_colour_count; ++i) {
            const bool set = std::size_t(i) < entries.size();
            s.mask_colours[std::size_t(i)] =
                set ? std::uint16_t(entries[std::size_t(i)]) : intro::no_mask_colour;
            if (set) list += (i ? ", " : "") + std::to_string(entries[std::size_t(i)]);
        }
        // Worked in 64 bits, as 100 times a pixel count may not fit an int. It rounds down: 2999
        // of 3000 pixels give 99, so 100 appears only when all are covered. The division needs
        // regions with an area, or `total` would be 0.
        const int percent = int(100LL * covered / total);
        out_.notes.push_back(toml_path_ + ": masks [" + list + "]: " + std::to_string(used.size()) +
                             " entries in the mask regions, the masks cover " +
                             std::to_string(percent) + " % of their pixels");
        // Compares pixel counts and not the percentage, so even one pixel left out gives the
        // warning.
        if (covered < total) {
            out_.diagnostics.push_back(
                {Severity::warning,
                 Error{toml_path_, int(mask_regions_at_.begin.line),
                       int(mask_regions_at_.begin.column),
                       "the mask regions use " + std::to_string(used.size()) +
                           " palette entries; the 8 mask slots keep " + std::to_string(percent) +
                           " % of their pixels in front of the text (fewer colours in the "
                           "picture there, or dither = \"none\", keep more)"}});
        }
    }

    // The map is filled in one of two ways: one colour throughout, or a gradient pattern whose
    // colours come from `start` or `list`. Each fault returns before the map is touched, so it is
    // changed wholly or not at all.
    void read_colour_map(Fields& f, const toml::table& m) {
        const std::string p = "scroller.colour_map";
        f.only(m, p, {"colour", "pattern", "start", "list"});
        auto& map = d_->scroller.colour_map;
        // Presence is what counts here, even if the value turns out faulty, so that a clash
        // between keys is reported as such.
        const bool has_colour = m.get("colour"), has_pattern = m.get("pattern");
        if (has_colour && (has_pattern || m.get("start") || m.get("list"))) {
            f.error(m.get("colour")->source(),
                    "\"scroller.colour_map\" takes either colour, or pattern with start or list");
            return;
        }
        if (has_colour) {
            if (auto v = f.integer(m, p, "colour", 0, 255)) map.fill(std::uint8_t(*v));
            return;
        }
        if (!has_pattern) {
            // A start or list means nothing without a pattern. A table with none of the keys
            // leaves the map as it is.
            if (m.get("start") || m.get("list"))
                f.error((m.get("start") ? m.get("start") : m.get("list"))->source(),
                        "\"scroller.colour_map\" needs a pattern (0..8)");
            return;
        }
        auto pattern = f.integer(m, p, "pattern", 0, 8);
        if (!pattern) return;
        const int pat = int(*pattern);
        // The colours that a pattern's cells refer to by index. A list sets only as many as its
        // pattern uses, and the rest stay 0.
        std::array<int, 39> list{};
        if (m.get("start") && m.get("list")) {
            f.error(m.get("list")->source(),
                    "\"scroller.colour_map\" takes start or list, not both");
            return;
        }
        if (m.get("start")) {
            auto start = f.integer(m, p, "start", 0, 255);
            if (!start) return;
            // Counts up from `start` and wraps past 255: from 250 the list runs 250 to 255 and
            // goes on with 0.
            for (int i = 0; i < 39; ++i) list[std::size_t(i)] = int((*start + i) % 256);
        } else if (m.get("list")) {
            auto colours = f.integers(m, p, "list", 0, 255);
            if (!colours) return;
            // The number must match exactly; a surplus is refused as well as a shortage, since
            // either suggests that the list was made for another pattern.
            const int need = pattern_entries(pat);
            if (int(colours->size()) != need) {
                f.error(m.get("list")->source(), "pattern " + std::to_string(pat) + " uses " +
                                                     std::to_string(need) +
                                                     " colours; \"scroller.colour_map.list\" has " +
                                                     std::to_string(colours->size()));
                return;
            }
            for (int i = 0; i < need; ++i) list[std::size_t(i)] = int((*colours)[std::size_t(i)]);
        } else {
            f.error(m.get("pattern")->source(),
                    "a pattern needs a start colour (start) or its colours (list)");
            return;
        }
        // The ColourMap as build_colour_map makes it from a ColourList.
        const scroller::GradientPattern& cells = scroller::gradient_patterns[std::size_t(pat)];
        // A cell of the pattern holds an index into `list`, not a colour: with `start` 100, a cell
        // of 3 gives colour 103.
        for (std::size_t i = 0; i < map.size(); ++i) map[i] = std::uint8_t(list[cells[i]]);
    }

    // Sets only the slots that the project lists; the others keep their starting values.
    void read_cycle(Fields& f, const toml::table& root) {
        const toml::node* n = root.get("cycle");
        if (!n) return;
        if (!n->is_array_of_tables()) {
            f.error(n->source(), "\"cycle\" must be a list of [[cycle]] tables, not " +
                                     std::string(type_name(*n)));
            return;
        }
        std::set<int> seen;
        for (const toml::node& e : *n->as_array()) {
            // The dereference rests on the array-of-tables test above.
            const toml::table& t = *e.as_table();
            f.only(t, "cycle", {"slot", "first", "last", "speed", "mode"});
            auto slot = f.integer(t, "cycle", "slot", 0, 15);
            // An absent slot and a faulty one both give an empty result. Only the absent one needs
            // a message here, because integer has reported the other.
            if (!t.get("slot")) {
                f.error(t.source(), "a [[cycle]] needs its slot (0..15)");
                continue;
            }
            if (!slot) continue;
            // insert tells whether the slot is new. On a repeat the first table's settings stay
            // and the second is skipped.
            if (!seen.insert(int(*slot)).second) {
                f.error(t.get("slot")->source(),
                        "cycle slot " + std::to_string(*slot) + " is set twice");
                continue;
            }
            auto& c = d_->cycle;
            const std::size_t i = std::size_t(*slot);
            // first, last and speed may be left out and then keep the slot's starting value,
            // unlike mode, which is required.
            if (auto v = f.integer(t, "cycle", "first", 0, 255)) c.first[i] = std::uint8_t(*v);
            if (auto v = f.integer(t, "cycle", "last", 0, 255)) c.last[i] = std::uint8_t(*v);
            if (auto v = f.integer(t, "cycle", "speed", -128, 127)) c.speed[i] = std::int8_t(*v);
            if (const toml::node* m = t.get("mode")) {
                // A number is taken as it is, over the whole byte range and not just the named
                // modes. Anything else goes to choice, which also reports a value that is not a
                // string.
                if (m->is_integer()) {
                    if (auto v = f.integer(*m, "cycle.mode", 0, 255)) c.mode[i] = std::uint8_t(*v);
                } else if (auto v = f.choice(t, "cycle", "mode",
                                             {{"off", intro::cycle_off},
                                              {"down", intro::cycle_down},
                                              {"up", intro::cycle_up}})) {
                    c.mode[i] = std::uint8_t(*v);
                }
            } else {
                f.error(t.source(), "a [[cycle]] needs its mode: \"up\", \"down\" or \"off\"");
            }
        }
    }

    // Works in steps: the defaults are set up, the project's entries replace them, and then fonts
    // are loaded and the font table is written. The glyph offset is tested at the end, when the
    // heights are final.
    void read_fonts(Fields& f, const toml::table& root) {
        std::array<FontSource, 8> fonts;
        for (int i = 0; i < 8; ++i) {
            fonts[std::size_t(i)].selector = intro::default_font_selectors[i];
            fonts[std::size_t(i)].height = d_->font_table.font_heights[i];
        }
        // Makes the default font 3 come from the built-in data, so it needs no file.
        fonts[3].builtin = true;
        if (const toml::table* t = f.table(root, "", "fonts")) {
            f.only(*t, "fonts",
                   {"font0", "font1", "font2", "font3", "font4", "font5", "font6", "font7"});
            for (int i = 0; i < 8; ++i) {
                const std::string key = "font" + std::to_string(i);
                auto v = f.string(*t, "fonts", key);
                // An absent or faulty entry keeps the default source for that font.
                if (!v) continue;
                FontSource src;
                src.where = t->get(key)->source();
                // These four words are reserved and anything else is a file name. A file that is
                // really called rom8x8 can still be named as "./rom8x8".
                if (*v == "rom8x8")
                    src.selector = intro::rom_8x8_selector, src.height = 8;
                else if (*v == "rom8x14")
                    src.selector = intro::rom_8x14_selector, src.height = 14;
                else if (*v == "rom8x16")
                    src.selector = intro::rom_8x16_selector, src.height = 16;
                else if (*v == "builtin")
                    src.selector = intro::font_bank_selector, src.height = 14, src.builtin = true;
                else
                    src.selector = intro::font_bank_selector, src.file = *v;
                // Bank slots begin with font 3. Without this test a file for font 0 would lead to
                // slot -3 below.
                if (src.selector == intro::font_bank_selector && i < 3) {
                    f.error(src.where,
                            "\"fonts." + key +
                                "\": fonts 0..2 take a ROM set (rom8x8, rom8x14, rom8x16); "
                                "bank fonts are fonts 3..7");
                    continue;
                }
                fonts[std::size_t(i)] = src;
            }
        }
        for (int i = 0; i < 8; ++i) {
            FontSource& src = fonts[std::size_t(i)];
            if (src.selector == intro::font_bank_selector) {
                // Font 3 uses bank slot 0, font 7 slot 4.
                auto& slot = d_->font_bank[std::size_t(i - 3)];
                if (src.builtin) {
                    std::copy(builtin_bank_font.begin(), builtin_bank_font.end(), slot.begin());
                    src.height = 14;
                } else {
                    const std::string key = "fonts.font" + std::to_string(i);
                    // Leaving here, or when the import fails, skips the table writes below: the
                    // font keeps its starting height and selector, and the other fonts are still
                    // read.
                    if (missing(f, src.where, key, src.file, resolve(src.file))) continue;
                    auto font = import_font(resolve(src.file), source_);
                    if (!font) {
                        add(font.error());
                        continue;
                    }
                    // The height comes from the font file, in place of the one preset in
                    // FontSource.
                    src.height = font->height;
                    std::copy(font->bytes.begin(), font->bytes.end(), slot.begin());
                    out_.notes.push_back(resolve(src.file) + ": font " + std::to_string(i) + ", " +
                                         font->summary());
                }
            }
            d_->font_table.font_heights[i] = std::uint16_t(src.height);
            d_->font_table.font_selectors[i] = std::uint16_t(src.selector);
        }
        const auto& s = d_->scroller;
        // Uses the table just written, so it sees the height of an imported font as well as that
        // of a default one.
        const int cell = d_->font_table.font_heights[s.font_number] * (s.double_height ? 2 : 1);
        // A 14-row font at double height takes 28 rows, so an offset of 4 just fits the 32 and an
        // offset of 5 is refused.
        if (glyph_offset_set_ && s.glyph_offset + cell > 32) {
            f.error(glyph_offset_at_,
                    "\"scroller.glyph_offset\" " + std::to_string(s.glyph_offset) +
                        " puts a glyph of " + std::to_string(cell) +
                        " rows past the 32-row cell (offset + height must be at most 32)");
        }
    }

    // Imports the song and settles whether music starts on. The section may be absent, and the
    // starting song and setting then stay.
    void read_song(Fields& f, const toml::table& root) {
        const toml::table* t = f.table(root, "", "song");
        if (!t) return;
        f.only(*t, "song", {"file", "music_on", "track", "channel"});
        auto file = f.string(*t, "song", "file");
        MidiChoice choice;
        // track and channel are read before the file is looked for, so their faults show even if
        // the song is missing.
        if (auto v = f.integer(*t, "song", "track", 0, 65535)) choice.track = int(*v);
        if (auto v = f.integer(*t, "song", "channel", 1, 16)) choice.channel = int(*v);
        auto on = f.boolean(*t, "song", "music_on");
        std::size_t notes = 0;
        bool failed = false;
        if (file) {
            const std::string path = resolve(*file);
            if (missing(f, t->get("file")->source(), "song.file", *file, path)) return;
            std::vector<Error> all;
            auto song = import_song(path, choice, &all, source_);
            if (!song) {
                // The importer may report several faults through `all`; if it left the list empty,
                // the single error it returned is used, so a failure is not passed over in
                // silence.
                if (all.empty()) all.push_back(song.error());
                for (const Error& e : all) add(e);
                // `failed` keeps "the song is empty" from being reported below, and song_failed_
                // does the same for the script check in read_text.
                failed = true;
                song_failed_ = true;
            } else {
                notes = std::size_t(song->report.notes);  // also the records too many to keep
                // Too many notes is an error and the song is not written, rather than cut short.
                // `notes` stays above zero, so the test for an empty song below does not speak up
                // as well.
                if (notes > max_song_notes) {
                    // An [M] of the script then switches on a song that failed, not an empty
                    // one.
                    song_failed_ = true;
                    fail_file(path, "the song has " + std::to_string(notes) +
                                        " notes; the song slot holds at most " +
                                        std::to_string(max_song_notes));
                } else {
                    write_song(d_->song, song->notes);
                }
                out_.notes.push_back(path + ": " + song->report.summary());
                // Parts are what the track and channel overview is about, so a song without them
                // gets only its summary.
                if (!song->parts.empty()) add_midi_overview(path, choice);
            }
        }
        if (on && *on) {
            // An import that failed has its own errors, so only a song that was read and holds no
            // notes is called empty.
            if (!file)
                f.error(t->get("music_on")->source(),
                        "\"song.music_on\" is true, but no song is named (song.file)");
            else if (notes == 0 && !failed)
                f.error(t->get("music_on")->source(),
                        "\"song.music_on\" is true, but the song is empty");
            d_->music_on = 1;
        }
    }

    // Each part of a MIDI song, and which track or channel plays the most of it.
    void add_midi_overview(const std::string& path, const MidiChoice& choice) {
        // Reads the file again after the import. If that fails, only the extra notes are lost, so
        // no finding is made.
        auto bytes = read_file_bytes(path, source_);
        if (!bytes) return;
        for (auto& line : describe_midi(bytes.value(), path, choice)) out_.notes.push_back(line);
    }

    // Settles which palette entries the picture may use before importing it, since the importer
    // needs them to reduce the colours. Colours set by hand are written into the palette
    // afterwards.
    void read_picture(Fields& f, const toml::table& root) {
        const toml::table* t = f.table(root, "", "picture");
        if (!t) {
            fail_file(toml_path_,
                      "no [picture]: name the picture with file = \"picture.png\" under [picture]");
            return;
        }
        const std::string p = "picture";
        f.only(*t, p, {"file", "fit", "dither", "reserve", "colours"});
        PictureOptions options;
        // choice deals in plain ints, so the enumerators are cast on the way in and back again
        // here.
        if (auto v = f.choice(
                *t, p, "fit",
                {{"crop", int(Fit::crop)}, {"pad", int(Fit::pad)}, {"stretch", int(Fit::stretch)}}))
            options.fit = Fit(*v);
        if (auto v = f.choice(
                *t, p, "dither",
                {{"floyd-steinberg", int(Dither::floyd_steinberg)}, {"none", int(Dither::none)}}))
            options.dither = Dither(*v);
        if (const toml::node* r = t->get("reserve")) {
            if (!r->is_array()) {
                f.error(r->source(),
                        "\"picture.reserve\" must be an array of entries and [first, last] ranges");
            } else {
                for (const toml::node& e : *r->as_array()) {
                    if (e.is_array()) {
                        const auto& range = *e.as_array();
                        if (range.size() != 2) {
                            f.error(e.source(), "a range in \"picture.reserve\" is [first, last]");
                            continue;
                        }
                        // Both ends are read before either is tested, so that faults in both are
                        // reported at once.
                        auto a = f.integer(range[0], "picture.reserve", 0, 255);
                        auto z = f.integer(range[1], "picture.reserve", 0, 255);
                        if (!a || !z) continue;
                        if (*a > *z) {
                            f.error(e.source(), "the range [" + std::to_string(*a) + ", " +
                                                    std::to_string(*z) + "] runs backwards");
                            continue;
                        }
                        // Both ends belong to the range: [16, 31] reserves 16 entries, and [16,
                        // 16] reserves one.
                        for (auto i = *a; i <= *z; ++i) options.reserved[std::size_t(i)] = true;
                    } else if (auto v = f.integer(e, "picture.reserve", 0, 255)) {
                        options.reserved[std::size_t(*v)] = true;
                    }
                }
            }
        }
        // Palette entries set by hand: reserved too, and written after the import.
        struct Ramp {
            // Both included; `from` is the colour of the first entry and `to` that of the last, in
            // 6-bit components.
            int first, last;
            std::array<int, 3> from, to;
        };
        std::vector<Ramp> ramps;
        if (const toml::node* c = t->get("colours")) {
            if (!c->is_array_of_tables()) {
                f.error(c->source(),
                        "\"picture.colours\" must be a list of [[picture.colours]] tables");
            } else {
                for (const toml::node& e : *c->as_array()) {
                    const toml::table& r = *e.as_table();
                    const std::string rp = "picture.colours";
                    f.only(r, rp, {"first", "last", "from", "to"});
                    auto first = f.integer(r, rp, "first", 0, 255);
                    if (!r.get("first"))
                        f.error(r.source(), "a [[picture.colours]] needs its first entry (first)");
                    // Without `last` the ramp is a single entry, and without `to` below it has one
                    // colour throughout. If `first` is missing or faulty, `last` is empty too and
                    // gives no second message.
                    auto last = r.get("last") ? f.integer(r, rp, "last", 0, 255) : first;
                    auto from = f.integers(r, rp, "from", 0, 63);
                    if (!r.get("from"))
                        f.error(r.source(),
                                "a [[picture.colours]] needs a colour: from = [red, green, blue], "
                                "each 0..63");
                    auto to = r.get("to") ? f.integers(r, rp, "to", 0, 63) : from;
                    // Tested only after all four fields have been read, so that one pass reports
                    // what is wrong with each.
                    if (!first || !last || !from || !to) continue;
                    if (from->size() != 3 || to->size() != 3) {
                        f.error(r.source(), "a colour is [red, green, blue], each 0..63");
                        continue;
                    }
                    if (*last < *first) {
                        f.error(r.get("last")->source(), "\"picture.colours.last\" is below first");
                        continue;
                    }
                    Ramp ramp{int(*first), int(*last), {}, {}};
                    for (int k = 0; k < 3; ++k)
                        ramp.from[std::size_t(k)] = int((*from)[std::size_t(k)]),
                        ramp.to[std::size_t(k)] = int((*to)[std::size_t(k)]);
                    // Reserved so that a picture that gets reduced puts no pixels in entries whose
                    // colours are replaced after the import.
                    for (int i = ramp.first; i <= ramp.last; ++i)
                        options.reserved[std::size_t(i)] = true;
                    ramps.push_back(ramp);
                }
            }
        }
        // Recorded before the file is looked for, so the outcome has these marks even if the
        // picture cannot be imported.
        for (std::size_t e = 0; e < 256; ++e)
            if (options.reserved[e]) out_.kept_entries[e] |= use_reserved;
        for (const Ramp& r : ramps)
            for (int e = r.first; e <= r.last; ++e) {
                // The ramps marked their entries as reserved above; here that mark gives way to
                // use_set, which tells colours set by hand from entries merely kept free.
                out_.kept_entries[std::size_t(e)] &= std::uint8_t(~use_reserved);
                out_.kept_entries[std::size_t(e)] |= use_set;
            }
        // Comes last, so that entry 0 stays marked as reserved even if a ramp covers it.
        out_.kept_entries[0] |= use_reserved;
        auto file = f.string(*t, p, "file");
        if (!file) {
            if (!t->get("file")) f.error(t->source(), "[picture] needs file = \"picture.png\"");
            return;
        }
        const std::string path = resolve(*file);
        if (missing(f, t->get("file")->source(), "picture.file", *file, path)) return;
        auto picture = import_picture(path, options, source_);
        if (!picture) {
            add(picture.error());
            return;
        }
        d_->picture = picture->picture;
        // Lets resolve_mask_regions count pixels; it stays false on each return above.
        picture_imported_ = true;
        // Written over the imported palette, also over that of a picture taken exactly. Where
        // ramps overlap, the later one wins.
        for (const Ramp& r : ramps) {
            const int n = r.last - r.first;
            for (int i = r.first; i <= r.last; ++i) {
                for (int k = 0; k < 3; ++k) {
                    // Straight interpolation, with n / 2 added to round to nearest. For entries 10
                    // to 14 from 0 to 63, n is 4 and entry 12 gets (0 * 2 + 63 * 2 + 2) / 4 = 32.
                    // A ramp of one entry has n = 0 and takes `from`, which avoids dividing by
                    // zero.
                    const int a = r.from[std::size_t(k)], z = r.to[std::size_t(k)];
                    const int v =
                        n == 0 ? a : (a * (n - (i - r.first)) + z * (i - r.first) + n / 2) / n;
                    // The palette holds three components in a row for each entry, so entry 20
                    // begins at byte 60.
                    d_->picture.palette[std::size_t(i) * 3 + std::size_t(k)] = std::uint8_t(v);
                }
            }
        }
        out_.notes.push_back(path + ": " + picture->report.summary());
        // Only a picture taken exactly can list entries here, as its indices are not remapped. It
        // is a warning because the picture is still usable.
        if (!picture->report.reserved_used.empty()) {
            out_.diagnostics.push_back(
                {Severity::warning,
                 Error{path, 0, 0,
                       "the picture is taken exactly and its pixels use reserved palette entries "
                       "(entry " +
                           std::to_string(picture->report.reserved_used.front()) +
                           " first); those pixels change with "
                           "what the text does to the entries"}});
        }
    }

    // [text] exit_line: one line of code page 437, at most 64 characters, padded with spaces.
    // The findings give each character's column from the opening quote, exact for a string
    // without escapes.
    void read_exit_line(Fields& f, const toml::table& t) {
        const toml::node* n = t.get("exit_line");
        auto value = f.string(t, "text", "exit_line");
        if (!n || !value) return;
        const toml::source_position at = n->source().begin;
        // Tested before the conversion, because the places worked out below assume that the whole
        // value lies on one line of intro.toml.
        if (value->find_first_of("\r\n") != std::string::npos) {
            f.error(n->source(), "\"text.exit_line\" must be one line; it shows on one row");
            return;
        }
        const ScriptText line = convert_text(*value, f.file());
        // Turns a position within the value into one in intro.toml. The line of `p` is not used,
        // as the value has just one.
        const auto place = [&](const SourcePosition& p) {
            return Error{f.file(), int(at.line), int(at.column) + p.column, ""};
        };
        for (const Error& e : line.faults) {
            Error where = place({e.line, e.column});
            where.message = "\"text.exit_line\": " + e.message;
            add(where);
        }
        // Comes after the character faults have been added, so a line that is too long still shows
        // those. The error points at the first character that does not fit.
        if (line.bytes.size() > intro::exit_line_size) {
            Error where = place(line.positions[intro::exit_line_size]);
            where.message = "\"text.exit_line\" is " + std::to_string(line.bytes.size()) +
                            " characters; the exit line holds at most " +
                            std::to_string(intro::exit_line_size) +
                            "; this is the first character past it";
            add(where);
            return;
        }
        // With faulty characters the outcome's exit line is left unset instead of being made from
        // a partly converted text.
        if (!line.faults.empty()) return;
        intro::ExitLine plain;
        // Fills the whole line first, so a shorter text is followed by spaces to the end.
        plain.fill(' ');
        std::copy(line.bytes.begin(), line.bytes.end(), plain.begin());
        out_.exit_line = intro::scramble(plain);
    }

    // Runs as the last section, since check_script judges the script against the fonts, song and
    // picture already in the data.
    void read_text(Fields& f, const toml::table& root) {
        const toml::table* t = f.table(root, "", "text");
        if (!t) {
            fail_file(
                toml_path_,
                "no [text]: name the scroll text with file = \"scroll_text.txt\" under [text]");
            return;
        }
        f.only(*t, "text", {"file", "exit_line"});
        // Read before the file, so its findings appear even if the scroll text is missing.
        read_exit_line(f, *t);
        auto file = f.string(*t, "text", "file");
        if (!file) {
            if (!t->get("file")) f.error(t->source(), "[text] needs file = \"scroll_text.txt\"");
            return;
        }
        const std::string path = resolve(*file);
        if (missing(f, t->get("file")->source(), "text.file", *file, path)) return;
        auto text = import_text(path, source_);
        if (!text) {
            add(text.error());
            return;
        }
        ScriptText& st = text.value();
        // Faults of single characters do not end the reading; the length and script checks still
        // run on the converted bytes.
        for (const Error& e : st.faults) add(e);
        // A text that ends with its own end marker keeps it; any other gets one appended.
        const std::size_t marker = std::strlen(intro::end_marker);
        // The size is tested first, so that stepping back by the marker's length stays inside a
        // short or empty text.
        const bool own_marker =
            st.bytes.size() >= marker &&
            std::equal(st.bytes.end() - std::ptrdiff_t(marker), st.bytes.end(), intro::end_marker);
        const std::size_t total = st.bytes.size() + (own_marker ? 0 : marker);
        // Without its own marker a text of 6996 bytes needs 7001, one too many. first_over is then
        // 7000 - 5 = 6995, the index of the 6996th byte, which is where the error points.
        if (total > intro::scroll_text_size) {
            const std::size_t first_over = intro::scroll_text_size - (own_marker ? 0 : marker);
            const SourcePosition p =
                first_over < st.positions.size() ? st.positions[first_over] : st.end;
            add(Error{path, p.line, p.column,
                      "the text is " + std::to_string(st.bytes.size()) +
                          " bytes; with the end marker \"[END]\" it "
                          "must fit the 7000-byte slot, so it may hold at most 6995; this is the "
                          "first character past it"});
            return;
        }
        // Clears the slot before the copy, so nothing of the starting text remains after a shorter
        // one.
        d_->scroll_text.fill(0);
        std::copy(st.bytes.begin(), st.bytes.end(), d_->scroll_text.begin());
        // Fits because `total` counted the marker; it is written without a terminator, and the
        // rest of the slot is already zero.
        if (!own_marker)
            std::memcpy(d_->scroll_text.data() + st.bytes.size(), intro::end_marker, marker);
        for (auto& d : check_script(*d_, st)) {
            // A song is named but gave errors of its own: an [M] that switches it on is no
            // further fault, and "name a song" would mislead.
            if (song_failed_ && d.where.message.find("the song is empty") != std::string::npos)
                continue;
            out_.diagnostics.push_back(d);
        }
        // Moved only after check_script has used it. A text that was missing, unreadable or too
        // long leaves the outcome's text unset.
        out_.text = std::move(st);
        (void)f;
    }

    // Held by reference, so the source must outlive the Loader; load_project uses both within one
    // expression.
    const files::Source& source_;
    std::string dir_, toml_path_;
    std::vector<PictureRegion> mask_regions_;
    bool has_mask_regions_ = false, masks_given_ = false, picture_imported_ = false;
    // The entries of scroller.masks, filled only when that list was valid; masks_given_ tells an
    // empty list from none.
    std::vector<int> mask_entries_;
    toml::source_region mask_regions_at_;
    // Not owned and null until run sets it, so the read functions must not be called before that.
    intro::IntroData* d_ = nullptr;
    ProjectOutcome out_;
    toml::source_region glyph_offset_at_;
    bool glyph_offset_set_ = false;
    bool song_failed_ = false;  // a song is named and could not be imported
};

}  // namespace

// Any directory counts, whether or not it holds an intro.toml, and a .toml path counts without a
// look at whether it exists. The error code keeps is_directory from throwing on a path it cannot
// examine. The test asks the real file system, not a files::Source.
bool is_project_path(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) || fs::path(path).extension() == ".toml";
}

ProjectOutcome load_project(const std::string& path, const files::Source& source) {
    return Loader(path, source).run();
}

}  // namespace authoring
