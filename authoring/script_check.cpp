/*
 * Walks the scroll text with the scroller's own reader and turns what it meets into Diagnostics.
 * The reader calls back into Checker: argument and separator gather the parts of a command, then
 * command checks its form against the rules table and applies it to State. When the reader gives
 * back a character to show, check_glyph_point tests the settings that have built up by then. The
 * text is walked twice, since the settings left at its end carry over into the next round.
 * command_help and argument_info read the same rules table.
 */
#include "authoring/script_check.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "music/song.hpp"

namespace authoring {
namespace {

using scroller::Group;

// The checker's rules, one entry beside each command of the intro's command table
// (scroller::command_letters, scroller::argument_counts): what each argument is and the range
// it must be in. The fifth rule stands for every argument after it ([Tg]'s colours); an
// argument without a rule takes any value the reader gives (the window, band and glyph offset
// are checked where the glyphs use them, a wait is any length).
struct ArgumentRule {
    // Null means that the argument has no rule: check_form then skips the range test, and lo and
    // hi mean nothing.
    const char* what = nullptr;
    std::uint16_t lo = 0, hi = 0;
};
struct CommandRules {
    // Must be set for each command that the reader can report, as check_form and run_command build
    // a std::string from it, which may not be done from null.
    const char* name = nullptr;
    ArgumentRule args[5] = {};
    const char* help = "";  // what the command does, in a sentence (the studio's hover help)
};
// The range test is what reports a value such as 256; run_command later cuts values to a byte,
// where 256 would pass for 0.
constexpr ArgumentRule byte_value(const char* what) {
    return {what, 0, 255};
}
constexpr ArgumentRule slot{"slot", 0, 15};

// Rows are found by int(group) and entries by letter index, so the order must match
// scroller::command_letters; an entry put in between would shift the rules and help of those after
// it. run_command also counts on some positions, such as letter 1 for [Pr].
constexpr CommandRules rules[scroller::group_count][scroller::max_letters] = {
    {
        {"[Cc]",
         {slot, byte_value("first entry"), byte_value("last entry"), byte_value("mode"),
          byte_value("speed")},
         "Colour cycling in a slot: the palette entries from the first to the last entry "
         "rotate, mode 0 up, 1 down, 2 off, at the speed given."},
        {"[Cs]", {slot, byte_value("speed")}, "Changes the speed of a cycle slot."},
        {"[Cd]",
         {slot, byte_value("mode")},
         "Changes the mode of a cycle slot: 0 up, 1 down, 2 off."},
        {"[Cf]",
         {slot, byte_value("first entry")},
         "Changes the first palette entry of a cycle slot."},
        {"[Cl]",
         {slot, byte_value("last entry")},
         "Changes the last palette entry of a cycle slot."},
    },
    {{"[M]", {byte_value("value")}, "The tune: 1 on, 0 off, 2 from its first note."}},
    {
        {"[Pc]",
         {byte_value("palette entry"), {"red", 0, 63}, {"green", 0, 63}, {"blue", 0, 63}},
         "Sets a palette entry to a colour of red, green and blue, 0..63 each."},
        {"[Pr]",
         {byte_value("first entry")},
         "Puts palette entries back to the picture's colours: the first entry, then how "
         "many."},  // its count is checked with the first entry
    },
    {
        {"[Tf]",
         {{"font", 0, 7}},
         "Changes the font (fonts 1..7 are named under [fonts] in intro.toml)."},
        {"[Td]", {byte_value("flag")}, "Double height: 0 off, 1 on."},
        {"[Ts]",
         {{"speed", 0, 3}},
         "The scroll speed: 0..3 move the text 2, 4, 8 and 8 pixels a pass."},
        {"[Tc]", {byte_value("colour")}, "Draws every pixel of the glyphs in one colour."},
        {"[Ti]",
         {{"pattern", 0, 8}, byte_value("start colour")},
         "A gradient in the glyphs: colours from the start colour on, laid out by the "
         "pattern."},
        {"[Tg]",
         {{"pattern", 0, 8},
          byte_value("colour"),
          byte_value("colour"),
          byte_value("colour"),
          byte_value("colour")},
         "A gradient of given colours, laid out by the pattern: 32 colours for patterns 0 "
         "and 1, 8 for 2 and 3, 38 for 4..7, 18 for 8."},
        {"[Tw]",
         {byte_value("mode")},
         "Moves the band: 0 down, 4 still, 3 reverses it, any other value up."},
        {"[Tl]", {}, "The window's left edge, a screen column."},
        {"[Tr]", {}, "The screen column just past the window's right edge."},
        {"[Tt]", {}, "The top of the band's bounce, a screen row."},
        {"[Tb]", {}, "The bottom of the band's bounce, a screen row (at most 167)."},
        {"[Tm]",
         {},
         "Eight picture colours that stay in front of the text (a value above 255: none)."},
        {"[Tv]", {}, "Moves the glyphs up or down in their cell, until the next Tf, Td or Ts."},
    },
    {{"[Sb]", {byte_value("value")}, "The screen: 0 blank, 1 shown."},
     {"[Sw]", {}, "Pauses the intro for hundredths of a second (the tune plays on)."}},
};

// Argument 20 of [Tg] gets args[4], a colour of 0..255. For a command with fewer than five rules
// args[4] is empty, so arguments past its rules are not range-checked.
const ArgumentRule& rule_for(const CommandRules& r, int i) {
    return r.args[std::min(i, 4)];
}

// An argument as the reader took it.
struct Argument {
    std::uint16_t value = 0;
    std::size_t at = 0;     // index of its first character
    std::string chars;      // what the reader stored before the comma or bracket
    std::uint8_t ended_by;  // ',' or ']', or 0 when it ran on past four characters
};

// The settings that the commands change and the checks read, with the index of the command
// that last set each (or none: the setting comes from intro.toml).
struct State {
    std::uint8_t font_number = 0;
    std::uint8_t double_height = 0;
    std::uint16_t window_left = 0, window_right = 0;
    std::uint16_t band_top = 0, band_bottom = 0;
    std::uint8_t bounce_mode = intro::bounce_still;
    bool band_at_row_0 = false;  // the band stands on row 0 and has never moved
    std::uint16_t glyph_offset = 0;
    bool offset_set = false;
    std::uint8_t music_on = 0;
    bool screen_off = false;
    intro::CycleSlots cycle{};
    // Signed, so that -1 can stand for no command; add_at then reports nothing.
    long window_by = -1, bounce_by = -1, offset_by = -1, screen_off_by = -1;
    long cycle_by[intro::cycle_slot_count] = {};
};

// Holds references to the data and the text, so both must outlive it. One object is good for one
// run: run() moves the findings out and leaves the settings changed.
class Checker : public scroller::NoObserver {
  public:
    Checker(const intro::IntroData& data, const ScriptText& text) : data_(data), text_(text) {
        note_count_ = music::note_count(data.song);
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
        st_.cycle = data.cycle;
        // The default of cycle_by is 0, which is a valid text index. Without this fill, a slot
        // fault that comes from intro.toml would be blamed on the first byte of the text.
        std::fill(std::begin(st_.cycle_by), std::end(st_.cycle_by), -1L);
    }

    // `commands` may be null; otherwise the commands of the first pass are appended to it in
    // reading order, without clearing it first. Findings come back in the order they were met, not
    // sorted by place.
    Diagnostics run(std::vector<scroller::Command>* commands) {
        commands_ = commands;
        // The second pass starts from the settings that the first one left, as the intro's
        // does when the text starts again; later passes repeat the second.
        for (pass_ = 0; pass_ < 2; ++pass_) {
            intro::Le16 pos;
            // After next(), pos is the index of the character just read. So 0xFFFF, one before 0
            // in 16 bits, makes the second pass begin with the first byte, whatever text_pos the
            // first pass began from.
            pos = pass_ == 0 ? std::uint16_t(data_.scroller.text_pos) : std::uint16_t(0xFFFF);
            intro::ArgumentBuffer buffer{};
            scroller::TextReader r{data_.scroll_text, pos, buffer};
            bool screen_on_met = false;
            for (;;) {
                const std::uint8_t c = r.next();
                // Taken before read_commands moves pos on. If next() itself ran past the slot, pos
                // no longer tells the place, and the index just past the slot is used.
                const std::size_t start = r.wrapped ? intro::scroll_text_size : r.pos;
                const bool was_off = st_.screen_off;
                const scroller::TextChar shown = scroller::read_commands(r, c, *this);
                // The error goes to the form opened last, as it may have swallowed the end marker;
                // with no form opened yet it goes to where the reading stood. The run stops here,
                // since without an end marker the pass has no end.
                if (r.wrapped) {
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
                // screen_on_ is needed beside the comparison of before and after: with the screen
                // off, [Sb 1][Sb 0] in one run of commands ends off again, yet the screen was
                // turned on.
                screen_on_met = screen_on_met || (was_off && !st_.screen_off) || screen_on_;
                screen_on_ = false;
                if (shown.end) break;
                check_glyph_point(shown.character, r.pos);
            }
            // Judged on the second pass, when the whole text has been read with the settings it
            // leaves behind. A text that starts with [Sb 1] and ends with [Sb 0] gets no warning,
            // as each new round turns the screen on again. screen_off starts false and is set by
            // [Sb] alone, so screen_off_by holds a real index here.
            if (pass_ == 1 && st_.screen_off && !screen_on_met) {
                add(Severity::warning, std::size_t(st_.screen_off_by),
                    "[Sb] turns the screen off and no [Sb 1] follows: from here the screen stays "
                    "dark until the key");
            }
            // Recording stops after the first pass; otherwise each command would be handed to the
            // caller twice.
            commands_ = nullptr;
        }
        return std::move(out_);
    }

    // What the reader meets.
    void argument(const scroller::Argument& a) {
        Argument x;
        x.value = a.value;
        x.at = a.at;
        x.ended_by = a.ended_by;
        x.chars.assign(a.stored, a.stored + a.length);
        // For "12345]" the reader has stored "1234" and this adds "5", so the message can quote
        // the argument and give its length as 5. The slot's size bounds the scan when neither a
        // comma nor a bracket follows.
        if (!a.ended_by) {
            // For the message, the whole run of characters that was meant as one argument.
            for (std::size_t i = a.at + a.length;
                 i < intro::scroll_text_size && data_.scroll_text[i] != ',' &&
                 data_.scroll_text[i] != ']';
                 ++i)
                x.chars += char(data_.scroll_text[i]);
        }
        // Arguments pile up here until command() has used them and clears the list.
        args_.push_back(std::move(x));
    }
    void separator(std::uint16_t at, std::uint8_t c) {
        separator_at_ = at;
        separator_ = c;
    }
    void shown(scroller::Shown form, std::uint16_t open, Group group, std::uint8_t c) {
        // Set for each form, the correct "[[" too, because whichever was opened last is named if
        // the reading then runs past the slot.
        last_open_ = open;
        switch (form) {
            case scroller::Shown::bracket:
                return;
            case scroller::Shown::no_end_marker:
                syntax(Severity::warning, open,
                       "\"[E\" does not go on to \"[END]\": the intro drops what was read and "
                       "shows " +
                           show(c));
                return;
            case scroller::Shown::no_group: {
                std::string hint;
                // strchr also matches the string's closing zero, so without the test of c a zero
                // byte would get the hint about upper case.
                if (c < 0x80 && c && std::strchr("cmpts", c))
                    hint = " (group letters are upper case)";
                syntax(Severity::warning, open,
                       "unknown group letter " + show(c) + " after \"[\"" + hint +
                           ": the intro drops the \"[\" and shows the rest as text; write \"[[\" "
                           "for a bracket");
                return;
            }
            case scroller::Shown::no_letter: {
                const char g = scroller::group_letters[int(group)];
                syntax(Severity::warning, open,
                       std::string("unknown command letter ") + show(c) + " in group " + g +
                           " (letters: " + scroller::command_letters[int(group)] +
                           "): the intro drops \"[" + g +
                           "\" and that letter, and shows what follows as text");
                return;
            }
        }
    }
    void end_marker(std::uint16_t open) { last_open_ = open; }
    void command(const scroller::Command& cmd) {
        last_open_ = cmd.open;
        if (commands_) commands_->push_back(cmd);
        // Findings from this index on are the ones that check_form adds for this command, which is
        // how the loop below tells its errors from earlier ones.
        const std::size_t before = out_.size();
        check_form(cmd);
        // What a command with a fault in its form would show is not looked at: the fault
        // comes first.
        bool faulty = false;
        for (std::size_t i = before; i < out_.size(); ++i)
            faulty = faulty || out_[i].severity == Severity::error;
        // On the second pass check_form adds nothing, so this is false even for a command with a
        // fault. That does no harm, as colour_zero, which reads it, reports through syntax() and
        // is silent then too.
        faulty_ = faulty;
        run_command(cmd);
        args_.clear();
    }

  private:
    // An index past the bytes that have a place in the file, such as the one used when reading
    // leaves the slot, gives the end of the text.
    SourcePosition where(std::size_t index) const {
        if (index < text_.positions.size()) return text_.positions[index];
        return text_.end;
    }

    void add(Severity sev, std::size_t index, const std::string& message) {
        // The same fault is met again at each character shown while a bad setting lasts, and again
        // on the second pass; the pair of place and message lets it through once. Two different
        // messages at one place are both kept.
        if (!seen_.insert({index, message}).second) return;
        const SourcePosition p = where(index);
        out_.push_back({sev, Error{text_.file, p.line, p.column, message}});
    }
    // A state fault is the command's that made it; one from the settings alone is reported
    // where the settings are read.
    void add_at(long by, const std::string& message, Severity sev = Severity::error) {
        if (by >= 0) add(sev, std::size_t(by), message);
    }

    // Only the first pass reports what the text itself says; the second adds what depends on
    // the settings carried over.
    bool syntax_pass() const { return pass_ == 0; }
    void syntax(Severity sev, std::size_t index, const std::string& message) {
        if (syntax_pass()) add(sev, index, message);
    }

    // Visible characters are quoted; the others are named, since a quoted control character could
    // not be read in a message: 10 gives "code 10".
    static std::string show(std::uint8_t c) {
        if (c >= 0x21 && c < 0x7F) return std::string("'") + char(c) + "'";
        if (c == ' ') return "a space";
        return "code " + std::to_string(c);
    }

    static bool is_tg(const scroller::Command& c) {
        return c.group == Group::text && c.letter == scroller::tg_letter;
    }

    // The form of a command as written: its separator, argument count and arguments.
    void check_form(const scroller::Command& cmd) {
        const CommandRules& r = rules[int(cmd.group)][cmd.letter];
        const std::string name = r.name;
        const char g = scroller::group_letters[int(cmd.group)];
        // The reader takes the one character after the letters as the separator, whatever it is.
        // In "[Ts12]" the 1 is lost and the speed is read as 2.
        if (separator_ >= '0' && separator_ <= '9') {
            syntax(Severity::warning, separator_at_,
                   cmd.group == Group::music
                       ? std::string("the digit ") + char(separator_) +
                             " stands where the separator goes and is skipped; write \"[M 1]\""
                       : std::string("the digit ") + char(separator_) +
                             " stands where the separator goes and is skipped; write one "
                             "character such as a space between \"" +
                             g + scroller::command_letters[int(cmd.group)][cmd.letter] +
                             "\" and the arguments");
        }
        // How many arguments the command takes; args_.size() is how many were read. For [Tg] it
        // includes the pattern, hence the arity - 1 colours in the message.
        const int arity = cmd.count;
        // Set once a missing argument has been reported, so that empty arguments after it do not
        // add errors of their own for the same slip.
        bool short_reported = false;
        for (int i = 0; i < int(args_.size()); ++i) {
            const Argument& a = args_[std::size_t(i)];
            const std::size_t len = a.chars.size();
            if (!a.ended_by) {
                syntax(Severity::error, a.at,
                       name + " argument \"" + a.chars + "\" has " + std::to_string(len) +
                           " characters; an argument has at most 4");
            } else if (len == 0 && !short_reported) {
                syntax(Severity::error, a.at, name + " has an empty argument");
            } else if (len > 0 && a.chars.find_first_not_of("0123456789") != std::string::npos) {
                syntax(Severity::warning, a.at,
                       name + " argument \"" + a.chars +
                           "\" is not a number; the intro reads it as " + std::to_string(a.value));
            }
            // The bracket came before the last argument that is due: "[Pc 1,2]" ends at i = 1 with
            // 4 due, so it gets 2. For [Tg] argument 0 is the pattern, so an end at i = 5 means 5
            // colours, and i is printed without adding 1.
            if (a.ended_by == ']' && i + 1 < arity && !short_reported) {
                if (is_tg(cmd)) {
                    const int pattern = scroller::clamp_pattern(cmd.args[0]);
                    syntax(Severity::error, cmd.open,
                           name + " pattern " + std::to_string(pattern) + " takes " +
                               std::to_string(arity - 1) + " colours, but gets " +
                               std::to_string(i) +
                               "; the intro reads each missing one as colour 0, which draws "
                               "nothing, so part of every glyph is invisible");
                } else {
                    syntax(Severity::error, cmd.open,
                           name + " takes " + std::to_string(arity) + " argument" +
                               (arity == 1 ? "" : "s") + ", but gets " + std::to_string(i + 1));
                }
                short_reported = true;
            }
        }
        // A comma after the last argument means that more were written than the command takes: in
        // "[Ts 1,2]" the single argument 1 ends at a comma, and "2]" is left over.
        if (!args_.empty() && args_.back().ended_by == ',') {
            syntax(Severity::error, cmd.open,
                   name + " takes " + std::to_string(arity) + " argument" +
                       (arity == 1 ? "" : "s") +
                       ", but gets more; the intro shows the rest as text");
        }
        for (int i = 0; i < int(args_.size()); ++i) {
            const Argument& a = args_[std::size_t(i)];
            const ArgumentRule& rule = rule_for(r, i);
            // "[Pc 5,64,0,0]" is reported at the 64, as red 64 out of range 0..63. The value
            // tested is the one the reader made, so an argument that is not a number is judged by
            // what it was read as.
            if (rule.what && (a.value < rule.lo || a.value > rule.hi)) {
                syntax(Severity::error, a.at,
                       name + " " + rule.what + " " + std::to_string(a.value) +
                           " is out of range " + std::to_string(rule.lo) + ".." +
                           std::to_string(rule.hi));
            }
        }
    }

    // A new font, height or speed centres the glyphs again, so an offset from [Tv] lasts only
    // until the next such command, and its index is dropped with it.
    void layout_font() {
        st_.offset_set = false;
        st_.offset_by = -1;
    }

    int font_height(int font) const { return data_.font_table.font_heights[font]; }

    // Font n draws from bank slot n - 3, so fonts below 3 have none, and the others count only
    // while their selector points at the bank. The caller must pass a font of at most 7.
    bool bank_slot_empty(int font) const {
        if (data_.font_table.font_selectors[font] != intro::font_bank_selector || font < 3)
            return false;
        const auto& slot = data_.font_bank[std::size_t(font - 3)];
        // 256 glyphs at one byte a row: a font of 8 rows has 2048 bytes looked at. Bytes past the
        // rows in use do not count as a font.
        const std::size_t used = std::size_t(256) * std::min(16, font_height(font));
        for (std::size_t i = 0; i < used; ++i)
            if (slot[i]) return false;
        return true;
    }

    // The glyph rows of the cell as the next glyph is drawn: centred, or from [Tv].
    std::pair<int, int> glyph_rows() const {
        const int h = std::clamp(font_height(st_.font_number), 1, 16) * (st_.double_height ? 2 : 1);
        const int top = st_.offset_set ? st_.glyph_offset : (scroller::cell_rows - h) / 2;
        return {std::min(top, scroller::cell_rows), std::min(top + h, scroller::cell_rows)};
    }

    // The first ColourList entry of `pattern` that lies under the glyphs and holds colour 0,
    // which draws nothing (the picture shows through); -1 when there is none. `list` gives
    // each entry's colour, or -1 for an entry that the command leaves as it was.
    template <class List>
    int zero_entry_under_glyphs(int pattern, List list) const {
        // Uses the font, height and offset as they stand at this command, so a [Tv] further on
        // does not change the answer.
        const auto [top, bottom] = glyph_rows();
        int first = -1;
        for (int k = top; k < bottom; ++k) {
            for (int c = 0; c < 8; ++c) {
                const int e =
                    scroller::gradient_patterns[std::size_t(pattern)][std::size_t(8 * k + c)];
                // Keeps the lowest entry, not the first one met going down the rows, so that the
                // message names the earliest colour in the list.
                if (list(e) == 0 && (first < 0 || e < first)) first = e;
            }
        }
        return first;
    }
    void colour_zero(const std::string& name, std::size_t at, const std::string& what) {
        if (faulty_) return;
        syntax(Severity::warning, at,
               name + " " + what +
                   " colour 0, which draws nothing (the picture shows through): those pixels of "
                   "every glyph are invisible");
    }

    // What each command changes, and what of it would not be seen.
    void run_command(const scroller::Command& cmd) {
        const CommandRules& r = rules[int(cmd.group)][cmd.letter];
        const std::string name = r.name;
        const std::size_t open = cmd.open;
        // Where argument i starts, or the opening bracket when fewer were read.
        const auto at = [&](int i) {
            return i < int(args_.size()) ? args_[std::size_t(i)].at : std::size_t(cmd.open);
        };
        const std::uint16_t v = cmd.args[0];
        switch (cmd.group) {
            case Group::cycle: {
                // A bad slot number has already been reported by check_form; leaving here keeps it
                // from indexing past the slot arrays.
                if (v >= intro::cycle_slot_count) break;
                intro::CycleSlots& c = st_.cycle;
                // The cases are positions in the rules table: 0 is [Cc], 2 [Cd], 3 [Cf], 4 [Cl].
                // [Cs], at 1, falls to the default because no check reads a slot's speed.
                switch (cmd.letter) {
                    case 0:
                        c.first[v] = std::uint8_t(cmd.args[1]);
                        c.last[v] = std::uint8_t(cmd.args[2]);
                        c.mode[v] = std::uint8_t(cmd.args[3]);
                        break;
                    case 2:
                        c.mode[v] = std::uint8_t(cmd.args[1]);
                        break;
                    case 3:
                        c.first[v] = std::uint8_t(cmd.args[1]);
                        break;
                    case 4:
                        c.last[v] = std::uint8_t(cmd.args[1]);
                        break;
                    default:
                        break;
                }
                st_.cycle_by[v] = long(open);
                break;
            }
            case Group::music: {
                const std::uint8_t m = std::uint8_t(v);
                if (m != 0 && note_count_ == 0) {
                    add(Severity::error, open,
                        name +
                            " switches the music on, but the song is empty; name a song in "
                            "intro.toml ([song] file)");
                }
                // 2 starts the tune again and leaves it on, so it is kept as 1.
                st_.music_on = m == 2 ? 1 : m;
                break;
            }
            case Group::palette:
                // First entry and count are judged together: from 250, a count of 6 reaches entry
                // 255 and passes, while 7 makes 257 and is an error.
                if (cmd.letter == 1 && (cmd.args[1] < 1 || v + cmd.args[1] > 256)) {
                    syntax(Severity::error, at(1),
                           name + " count " + std::to_string(cmd.args[1]) +
                               " is out of range: at least 1, and first + count at most 256");
                }
                break;
            case Group::text:
                switch (scroller::text_letters[cmd.letter]) {
                    case 'f':
                        // With a number above 7, which check_form has reported, the font stays as
                        // it was, so the font table is not read past its entries by the later
                        // checks.
                        if (v <= 7) {
                            st_.font_number = std::uint8_t(v);
                            if (bank_slot_empty(st_.font_number)) {
                                syntax(Severity::warning, open,
                                       name + " font " + std::to_string(v) +
                                           " draws from bank slot " + std::to_string(v - 3) +
                                           ", which holds no font; its glyphs are blank");
                            }
                        }
                        layout_font();
                        break;
                    case 'd':
                        st_.double_height = std::uint8_t(v);
                        layout_font();
                        break;
                    case 's':
                        // The speed itself is not kept, since no check needs it; what matters here
                        // is that [Ts] drops the [Tv] offset.
                        layout_font();
                        break;
                    case 'c':
                        if (std::uint8_t(v) == 0) colour_zero(name, at(0), "sets every entry to");
                        break;
                    case 'i': {
                        const int pattern = scroller::clamp_pattern(v);
                        const int start = cmd.args[1] & 0xFF;
                        // Entry i gets colour start + i, cut to a byte. From 250, entry 6 comes to
                        // 256 and wraps to 0. A start of 0 gives entry 0 itself, which is why e >
                        // 0 and e == 0 have different messages.
                        const int e = zero_entry_under_glyphs(
                            pattern, [&](int i) { return (start + i) & 0xFF; });
                        if (e > 0) {
                            colour_zero(name, at(1),
                                        "pattern " + std::to_string(pattern) + " from colour " +
                                            std::to_string(start) + " runs past 255: entry " +
                                            std::to_string(e) + " wraps to");
                        } else if (e == 0) {
                            colour_zero(
                                name, at(1),
                                "pattern " + std::to_string(pattern) + " starts its entry 0 with");
                        }
                        break;
                    }
                    case 'g': {
                        const int pattern = scroller::clamp_pattern(v);
                        // Argument 0 is the pattern, so one less than args_.size() colours were
                        // read, and entry i has its colour in argument i + 1.
                        const int given = std::min<int>(
                            scroller::pattern_lengths[std::size_t(pattern)], int(args_.size()) - 1);
                        // Missing colours are the count's error; the entry past the length
                        // keeps what it had.
                        const int e = zero_entry_under_glyphs(pattern, [&](int i) {
                            // Entries with no colour written give -1, not 0, so they are not
                            // reported a second time as invisible. An entry that is found
                            // therefore lies below `given`, and args_[e + 1] exists.
                            return i < given && !args_[std::size_t(i + 1)].chars.empty()
                                       ? cmd.args[1 + i] & 0xFF
                                       : -1;
                        });
                        if (e >= 0)
                            colour_zero(name, args_[std::size_t(e + 1)].at,
                                        "pattern " + std::to_string(pattern) + " entry " +
                                            std::to_string(e) + " is");
                        break;
                    }
                    case 'w': {
                        const std::uint8_t m = std::uint8_t(v);
                        // Reverse turns an even mode (0 down, 4 still) into up and an odd one into
                        // down, so [Tw 3] sets a band that stands still moving up.
                        if (m == intro::bounce_reverse)
                            st_.bounce_mode =
                                (st_.bounce_mode % 2 == 0) ? intro::bounce_up : intro::bounce_down;
                        else
                            st_.bounce_mode = m;
                        // Any other value is stored as it is; check_glyph_point then takes it for
                        // a moving band that goes up, as the warning says.
                        if (m != intro::bounce_down && m != intro::bounce_up &&
                            m != intro::bounce_reverse && m != intro::bounce_still) {
                            syntax(Severity::warning, at(0),
                                   name + " mode " + std::to_string(m) +
                                       " is no bounce mode (0 down, 1 up, 3 reverse, 4 still); "
                                       "the band moves up as with 1");
                        }
                        st_.bounce_by = long(open);
                        break;
                    }
                    case 'l':
                        // The window is not tested here but at the next character shown. Going
                        // from 0..100 to 200..300 with [Tl 200][Tr 300] passes through 200..100,
                        // which is no fault as nothing is drawn in between.
                        st_.window_left = v;
                        st_.window_by = long(open);
                        break;
                    case 'r':
                        st_.window_right = v;
                        st_.window_by = long(open);
                        break;
                    case 't':
                        st_.band_top = v;
                        // [Tw], [Tt] and [Tb] share bounce_by, so a fault of the band is reported
                        // at whichever of them came last.
                        st_.bounce_by = long(open);
                        break;
                    case 'b':
                        st_.band_bottom = v;
                        st_.bounce_by = long(open);
                        break;
                    case 'v':
                        st_.glyph_offset = v;
                        st_.offset_set = true;
                        st_.offset_by = long(open);
                        break;
                    default:
                        break;
                }
                break;
            case Group::screen:
                if (cmd.letter == 0) {
                    const bool off = std::uint8_t(v) == 0;
                    if (off) st_.screen_off_by = long(open);
                    // Tells run() that the screen was turned on somewhere in this run of commands;
                    // run() clears it after each character.
                    if (!off) screen_on_ = true;
                    st_.screen_off = off;
                }
                break;
        }
    }

    // The state that the bounce, the composite, the cycling and the next glyph use once a run
    // of commands has given back a character to show.
    void check_glyph_point(std::uint8_t shown, std::size_t index) {
        // The window must have at least one column: equal edges fail as well.
        if (!(st_.window_left < st_.window_right && st_.window_right <= 320)) {
            add_at(st_.window_by, "the window " + std::to_string(st_.window_left) + ".." +
                                      std::to_string(st_.window_right) +
                                      " is out of range: window_left < window_right <= 320");
        }
        // The limits of the band matter only while it moves, so a still band may hold any values.
        const bool moving = st_.bounce_mode != intro::bounce_still;
        if (moving && st_.band_bottom > 167) {
            add_at(st_.bounce_by,
                   "the band moves with band_bottom " + std::to_string(st_.band_bottom) +
                       "; a moving band needs band_bottom <= 167 to stay on the screen");
        } else if (moving && st_.band_bottom <= st_.band_top + 1) {
            // With band_top 100, a band_bottom of 101 leaves no room and 102 does.
            add_at(st_.bounce_by,
                   "the band has no room to move between band_top " + std::to_string(st_.band_top) +
                       " and band_bottom " + std::to_string(st_.band_bottom) + ": it stands still",
                   Severity::warning);
        }
        // Only the first direction counts: once the band moves, the flag is cleared for good, so
        // the second pass does not ask again. Before that, [Tw 4] may be followed by any number of
        // characters.
        if (st_.band_at_row_0 && moving) {
            if (st_.bounce_mode != intro::bounce_down) {
                add_at(st_.bounce_by,
                       "the band starts on row 0 and moves up, off the screen; start it lower or "
                       "move it down");
            }
            st_.band_at_row_0 = false;
        }
        // An offset of 16 with 16 rows just fits the 32-row cell; 17 does not. Without [Tv] the
        // glyph is centred and the test is not made.
        const int h = font_height(st_.font_number) * (st_.double_height ? 2 : 1);
        if (st_.offset_set && st_.glyph_offset + h > 32) {
            add_at(st_.offset_by,
                   "[Tv] glyph offset " + std::to_string(st_.glyph_offset) + " puts a glyph of " +
                       std::to_string(h) +
                       " rows past the 32-row cell (offset + height must be at most 32)");
        }
        for (int s = 0; s < intro::cycle_slot_count; ++s) {
            const intro::CycleSlots& c = st_.cycle;
            // A slot that is off rotates nothing, so equal entries in it are no fault until its
            // mode changes.
            if (c.mode[s] != intro::cycle_off && c.first[s] == c.last[s]) {
                add_at(st_.cycle_by[s],
                       "cycle slot " + std::to_string(s) + " has first and last entry " +
                           std::to_string(c.first[s]) +
                           ": each step rotates all 256 palette entries, the picture's too",
                       Severity::warning);
            }
        }
        if (shown >= 128 &&
            (data_.font_table.font_selectors[st_.font_number] & 0xFF) == intro::rom_8x8_selector) {
            // Reported at the character, not at the [Tf] that chose the font, so each place with
            // such a code gets its own warning. It uses add() because the second pass may reach
            // the same character with another font.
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
    // The largest index means that no form has been opened yet. It is not reset between the
    // passes.
    std::size_t last_open_ = std::size_t(-1);
    int pass_ = 0;
    std::vector<Argument> args_;
    std::uint16_t separator_at_ = 0;
    std::uint8_t separator_ = 0;
    bool screen_on_ = false;
    bool faulty_ = false;
    // Null when the caller wants no list, and during the second pass.
    std::vector<scroller::Command>* commands_ = nullptr;
    Diagnostics out_;
    std::set<std::pair<std::size_t, std::string>> seen_;
};

}  // namespace

// group and letter are used as indexes unchecked and must lie within the rules table. A place in
// it without a command gives an empty string.
const char* command_help(int group, int letter) {
    return rules[group][letter].help;
}

// `index` may go past the fifth argument, which then answers for it, but must not be negative. An
// argument without a rule comes back with a null name and the range 0..0, which is no limit.
ArgumentInfo argument_info(int group, int letter, int index) {
    const ArgumentRule& r = rule_for(rules[group][letter], index);
    return {r.what, r.lo, r.hi};
}

// Patterns from 4 on use one entry more than [Tg] gives colours for, and that entry keeps what it
// had: 38 colours make 39 entries, 18 make 19. `pattern` is not clamped here, so it must be 0..8.
int pattern_entries(int pattern) {
    return scroller::pattern_lengths[std::size_t(pattern)] + (pattern >= 4 ? 1 : 0);
}

Diagnostics check_script(const intro::IntroData& data, const ScriptText& text,
                         std::vector<scroller::Command>* commands) {
    return Checker(data, text).run(commands);
}

}  // namespace authoring
