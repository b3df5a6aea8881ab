#include "authoring/script_check.hpp"

#include <cstring>
#include <set>
#include <utility>

namespace authoring {
namespace {

constexpr const char* command_letters[5] = {"csdfl", "", "cr", "fdscigwlrtbmv", "bw"};
constexpr int fixed_arity[5][13] = {
    {5, 2, 2, 2, 2}, {1},
    {4, 2},          {1, 1, 1, 1, 2, 0, 1, 1, 1, 1, 1, 8, 1},  // "g" takes 1 + its pattern's length
    {1, 1},
};
constexpr std::uint8_t rom_8x8_selector = 3;

struct Argument {
    std::uint32_t value = 0;
    std::size_t at = 0;  // index of its first character
    std::string chars;   // what the reader stored before the comma or bracket
    char ended_by = 0;   // ',' or ']', or 0 when the slot ran out
};

// The settings that the commands change and the checks read, with the index of the command
// that last set each (or none: the setting comes from intro.toml).
struct State {
    std::uint8_t font_number = 0;
    std::uint8_t double_height = 0;
    std::uint16_t window_left = 0, window_right = 0;
    std::uint16_t band_top = 0, band_bottom = 0;
    std::uint8_t bounce_mode = 4;
    bool band_at_row_0 = false;  // the band stands on row 0 and has never moved
    std::uint16_t glyph_offset = 0;
    bool offset_set = false;
    std::uint8_t music_on = 0;
    long window_by = -1, bounce_by = -1, offset_by = -1;
};

class Checker {
  public:
    Checker(const intro::IntroData& data, const ScriptText& text) : data_(data), text_(text) {
        note_count_ = std::uint16_t(data.song[20] | (data.song[21] << 8));
        const auto& s = data.scroller;
        st_.font_number = s.font_number;
        st_.double_height = s.double_height;
        st_.window_left = s.window_left;
        st_.window_right = s.window_right;
        st_.band_top = s.band_top;
        st_.band_bottom = s.band_bottom;
        st_.bounce_mode = s.bounce_mode;
        st_.band_at_row_0 = s.band_y == 0;
        st_.music_on = data.music_on;
    }

    Diagnostics run() {
        // The second pass starts from the settings that the first one left, as the intro's
        // does when the text starts again; later passes repeat the second.
        for (pass_ = 0; pass_ < 2; ++pass_) {
            pos_ = 0;
            past_slot_ = false;
            for (;;) {
                const std::uint8_t c = next();
                const std::size_t start = pos_ - 1;
                bool end = false;
                const std::uint8_t shown = run_commands(c, end);
                if (past_slot_) {
                    if (last_open_ != std::size_t(-1)) {
                        add(Severity::error, last_open_,
                            "the end marker \"[END]\" is never reached: the form that opens here "
                            "reads on into it, and reading runs past the 7000-byte text slot");
                    } else {
                        add(Severity::error, start,
                            "the end marker \"[END]\" is never reached: reading runs past the "
                            "7000-byte text slot");
                    }
                    return std::move(out_);
                }
                if (end) break;
                check_glyph_point(shown, pos_ - 1);
            }
        }
        return std::move(out_);
    }

  private:
    std::uint8_t next() {
        if (pos_ >= intro::scroll_text_size) {
            past_slot_ = true;
            ++pos_;
            return 0;
        }
        return data_.scroll_text[pos_++];
    }

    SourcePosition where(std::size_t index) const {
        if (index < text_.positions.size()) return text_.positions[index];
        return text_.end;
    }

    void add(Severity sev, std::size_t index, const std::string& message) {
        if (!seen_.insert({index, message}).second) return;
        const SourcePosition p = where(index);
        out_.push_back({sev, Error{text_.file, p.line, p.column, message}});
    }
    // A state fault is the command's that made it; one from the settings alone is reported
    // where the settings are read.
    void add_at(long by, const std::string& message) {
        if (by >= 0) add(Severity::error, std::size_t(by), message);
    }

    // Only the first pass reports what the text itself says; the second adds what depends on
    // the settings carried over.
    bool syntax_pass() const { return pass_ == 0; }
    void syntax(Severity sev, std::size_t index, const std::string& message) {
        if (syntax_pass()) add(sev, index, message);
    }

    static std::string show(std::uint8_t c) {
        if (c >= 0x21 && c < 0x7F) return std::string("'") + char(c) + "'";
        if (c == ' ') return "a space";
        return "code " + std::to_string(c);
    }

    std::uint8_t run_commands(std::uint8_t c, bool& end) {
        for (;;) {
            if (c != '[') return c;
            const std::size_t open = pos_ - 1;
            last_open_ = open;
            const std::uint8_t d = next();
            if (d == '[') return '[';
            if (d == 'E') {
                for (const char expected : {'N', 'D', ']'}) {
                    const std::uint8_t x = next();
                    if (x != std::uint8_t(expected)) {
                        syntax(Severity::warning, open,
                               "\"[E\" does not go on to \"[END]\": the intro drops what was read "
                               "and shows " +
                                   show(x));
                        return x;
                    }
                }
                end = true;
                return ' ';
            }
            const char* g = d ? std::strchr(group_letters, d) : nullptr;
            if (!g) {
                std::string hint;
                if (d < 0x80 && std::strchr("cmpts", d) && d)
                    hint = " (group letters are upper case)";
                syntax(Severity::warning, open,
                       "unknown group letter " + show(d) + " after \"[\"" + hint +
                           ": the intro drops the \"[\" and shows the rest as text; write \"[[\" "
                           "for a bracket");
                return d;
            }
            const int group = int(g - group_letters);
            const std::uint8_t e = next();
            run_group(group, e, open);
            if (past_slot_) return 0;
            c = next();
        }
    }

    Argument read_argument() {
        Argument a;
        a.at = pos_;
        std::uint8_t ch = next();
        std::size_t stored = 1;
        while (ch != ',' && ch != ']' && !past_slot_) {
            a.chars += char(ch);
            ch = next();
            ++stored;
        }
        if (past_slot_) return a;
        a.ended_by = char(ch);
        if (ch == ']') --pos_;
        for (const char x : a.chars) {
            if (x < '0' || x > '9') break;
            a.value = a.value * 10 + std::uint32_t(x - '0');
        }
        (void)stored;
        return a;
    }

    void run_group(int group, std::uint8_t e, std::size_t open) {
        const char group_letter = group_letters[group];
        int letter = 0;
        if (group_letter != 'M') {
            const char* l = e ? std::strchr(command_letters[group], e) : nullptr;
            if (!l) {
                syntax(Severity::warning, open,
                       std::string("unknown command letter ") + show(e) + " in group " +
                           group_letter + " (letters: " + command_letters[group] +
                           "): the intro drops \"[" + group_letter +
                           "\" and that letter, and shows what follows as text");
                return;
            }
            letter = int(l - command_letters[group]);
            const std::uint8_t sep = next();
            if (sep >= '0' && sep <= '9') {
                syntax(Severity::warning, pos_ - 1,
                       std::string("the digit ") + char(sep) +
                           " stands where the separator goes and is "
                           "skipped; write one character such as a space between \"" +
                           group_letter + char(e) + "\" and the arguments");
            }
        } else if (e >= '0' && e <= '9') {
            syntax(Severity::warning, pos_ - 1,
                   std::string("the digit ") + char(e) +
                       " stands where the separator goes and is "
                       "skipped; write \"[M 1]\"");
        }
        const std::string name = group_letter == 'M' ? "[M]"
                                                     : std::string("[") + group_letter +
                                                           command_letters[group][letter] + "]";

        std::vector<Argument> args;
        int arity = fixed_arity[group][letter];
        bool short_reported = false;
        for (int i = 0; i < arity; ++i) {
            Argument a = read_argument();
            if (past_slot_) return;
            const std::size_t len = a.chars.size();
            if (len > 4) {
                syntax(Severity::error, a.at,
                       name + " argument \"" + a.chars + "\" has " + std::to_string(len) +
                           " characters; an argument has at most 4");
            } else if (len == 0 && !short_reported) {
                syntax(Severity::error, a.at, name + " has an empty argument");
            } else if (len > 0 && (a.chars[0] < '0' || a.chars[0] > '9' ||
                                   a.chars.find_first_not_of("0123456789") != std::string::npos)) {
                syntax(Severity::warning, a.at,
                       name + " argument \"" + a.chars +
                           "\" is not a number; the intro reads it as " + std::to_string(a.value));
            }
            if (group_letter == 'T' && letter == 5 && i == 0) {
                if (a.value > 8) {
                    syntax(Severity::error, a.at,
                           name + " pattern " + std::to_string(a.value) + " is out of range 0..8");
                    arity = 1;
                } else {
                    arity = 1 + pattern_lengths[a.value];
                }
            }
            args.push_back(a);
            if (a.ended_by == ']' && i + 1 < arity && !short_reported) {
                syntax(Severity::error, open,
                       name + " takes " + std::to_string(arity) + " argument" +
                           (arity == 1 ? "" : "s") + ", but gets " + std::to_string(i + 1));
                short_reported = true;
            }
        }
        if (!args.empty() && args.back().ended_by == ',') {
            syntax(Severity::error, open,
                   name + " takes " + std::to_string(arity) + " argument" +
                       (arity == 1 ? "" : "s") +
                       ", but gets more; the intro shows the rest as text");
        }
        next();  // the closing bracket, not looked at
        if (past_slot_) return;
        run_command(group_letter, command_letters[group][letter], name, args, open);
    }

    void range(const Argument& a, std::uint32_t lo, std::uint32_t hi, const std::string& name,
               const char* what) {
        if (a.value < lo || a.value > hi) {
            syntax(Severity::error, a.at,
                   name + " " + what + " " + std::to_string(a.value) + " is out of range " +
                       std::to_string(lo) + ".." + std::to_string(hi));
        }
    }

    void layout_font() {
        st_.offset_set = false;
        st_.offset_by = -1;
    }

    int font_height(int font) const { return data_.font_table.font_heights[font]; }

    bool bank_slot_empty(int font) const {
        if (data_.font_table.font_selectors[font] != 0 || font < 3) return false;
        const auto& slot = data_.font_bank[std::size_t(font - 3)];
        const std::size_t used = std::size_t(256) * std::min(16, font_height(font));
        for (std::size_t i = 0; i < used; ++i)
            if (slot[i]) return false;
        return true;
    }

    void run_command(char group, char letter, const std::string& name,
                     const std::vector<Argument>& a, std::size_t open) {
        switch (group) {
            case 'C':
                range(a[0], 0, 15, name, "slot");
                for (std::size_t i = 1; i < a.size(); ++i) {
                    const char* what = letter == 'c'   ? (i == 1   ? "first entry"
                                                          : i == 2 ? "last entry"
                                                          : i == 3 ? "mode"
                                                                   : "speed")
                                       : letter == 's' ? "speed"
                                       : letter == 'd' ? "mode"
                                       : letter == 'f' ? "first entry"
                                                       : "last entry";
                    range(a[i], 0, 255, name, what);
                }
                break;
            case 'M': {
                range(a[0], 0, 255, name, "value");
                const std::uint8_t v = std::uint8_t(a[0].value);
                if (v != 0 && note_count_ == 0) {
                    add(Severity::error, open,
                        name +
                            " switches the music on, but the song is empty; name a song in "
                            "intro.toml ([song] file)");
                }
                st_.music_on = v == 2 ? 1 : v;
                break;
            }
            case 'P':
                if (letter == 'c') {
                    range(a[0], 0, 255, name, "palette entry");
                    for (int i = 1; i < 4; ++i)
                        range(a[std::size_t(i)], 0, 63, name,
                              i == 1   ? "red"
                              : i == 2 ? "green"
                                       : "blue");
                } else {
                    range(a[0], 0, 255, name, "first entry");
                    if (a[1].value < 1 || a[0].value + a[1].value > 256) {
                        syntax(Severity::error, a[1].at,
                               name + " count " + std::to_string(a[1].value) +
                                   " is out of range: at least 1, and first + count at most 256");
                    }
                }
                break;
            case 'T':
                switch (letter) {
                    case 'f':
                        range(a[0], 0, 7, name, "font");
                        if (a[0].value <= 7) {
                            st_.font_number = std::uint8_t(a[0].value);
                            if (bank_slot_empty(st_.font_number)) {
                                syntax(Severity::warning, open,
                                       name + " font " + std::to_string(a[0].value) +
                                           " draws from bank slot " +
                                           std::to_string(a[0].value - 3) +
                                           ", which holds no font; its glyphs are blank");
                            }
                        }
                        layout_font();
                        break;
                    case 'd':
                        range(a[0], 0, 255, name, "flag");
                        st_.double_height = std::uint8_t(a[0].value);
                        layout_font();
                        break;
                    case 's':
                        range(a[0], 0, 3, name, "speed");
                        layout_font();
                        break;
                    case 'c':
                        range(a[0], 0, 255, name, "colour");
                        break;
                    case 'i':
                        range(a[0], 0, 8, name, "pattern");
                        range(a[1], 0, 255, name, "start colour");
                        break;
                    case 'g':
                        for (std::size_t i = 1; i < a.size(); ++i)
                            range(a[i], 0, 255, name, "colour");
                        break;
                    case 'w':
                        range(a[0], 0, 255, name, "mode");
                        if (std::uint8_t(a[0].value) == 3)
                            st_.bounce_mode = (st_.bounce_mode % 2 == 0) ? 1 : 0;
                        else
                            st_.bounce_mode = std::uint8_t(a[0].value);
                        st_.bounce_by = long(open);
                        break;
                    case 'l':
                        st_.window_left = std::uint16_t(a[0].value);
                        st_.window_by = long(open);
                        break;
                    case 'r':
                        st_.window_right = std::uint16_t(a[0].value);
                        st_.window_by = long(open);
                        break;
                    case 't':
                        st_.band_top = std::uint16_t(a[0].value);
                        st_.bounce_by = long(open);
                        break;
                    case 'b':
                        st_.band_bottom = std::uint16_t(a[0].value);
                        st_.bounce_by = long(open);
                        break;
                    case 'm':
                        break;
                    case 'v':
                        st_.glyph_offset = std::uint16_t(a[0].value);
                        st_.offset_set = true;
                        st_.offset_by = long(open);
                        break;
                }
                break;
            case 'S':
                if (letter == 'b') range(a[0], 0, 255, name, "value");
                break;
        }
    }

    // The state that the bounce, the composite and the next glyph use once a run of commands
    // has given back a character to show.
    void check_glyph_point(std::uint8_t shown, std::size_t index) {
        if (!(st_.window_left < st_.window_right && st_.window_right <= 320)) {
            add_at(st_.window_by, "the window " + std::to_string(st_.window_left) + ".." +
                                      std::to_string(st_.window_right) +
                                      " is out of range: window_left < window_right <= 320");
        }
        const bool moving = st_.bounce_mode != 4;
        if (moving && st_.band_bottom > 167) {
            add_at(st_.bounce_by,
                   "the band moves with band_bottom " + std::to_string(st_.band_bottom) +
                       "; a moving band needs band_bottom <= 167 to stay on the screen");
        }
        if (st_.band_at_row_0 && moving) {
            if (st_.bounce_mode != 0) {
                add_at(st_.bounce_by,
                       "the band starts on row 0 and moves up, off the screen; start it lower or "
                       "move it down");
            }
            st_.band_at_row_0 = false;
        }
        const int h = font_height(st_.font_number) * (st_.double_height ? 2 : 1);
        if (st_.offset_set && st_.glyph_offset + h > 32) {
            add_at(st_.offset_by,
                   "[Tv] glyph offset " + std::to_string(st_.glyph_offset) + " puts a glyph of " +
                       std::to_string(h) +
                       " rows past the 32-row cell (offset + height must be at most 32)");
        }
        if (shown >= 128 &&
            (data_.font_table.font_selectors[st_.font_number] & 0xFF) == rom_8x8_selector) {
            add(Severity::warning, index,
                "code " + std::to_string(shown) + " is drawn in font " +
                    std::to_string(st_.font_number) +
                    ", the 8x8 ROM set, which has glyphs for codes 0..127 only");
        }
    }

    const intro::IntroData& data_;
    const ScriptText& text_;
    State st_;
    std::uint16_t note_count_ = 0;
    std::size_t pos_ = 0;
    bool past_slot_ = false;
    std::size_t last_open_ = std::size_t(-1);
    int pass_ = 0;
    Diagnostics out_;
    std::set<std::pair<std::size_t, std::string>> seen_;
};

}  // namespace

Diagnostics check_script(const intro::IntroData& data, const ScriptText& text) {
    return Checker(data, text).run();
}

}  // namespace authoring
