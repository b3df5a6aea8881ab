// The scroll text as a script: characters, the doubled bracket, the end marker and commands.
//
// A command is "[", a group letter, a command letter (not for group M), one separator
// character, decimal arguments separated by "," and "]". Malformed forms are shown as text.
//
// This is the one reader of the language. The intro runs it through run_commands, which
// carries out each command as the reader meets it; `marquee check` and the timeline run the
// same reader over a copy of the text with observers of their own (read_commands), so what
// they report is what the intro reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "intro/context.hpp"
#include "scroller/glyph.hpp"

namespace scroller {

struct TextChar {
    std::uint8_t character;
    bool end;  // the end marker was met
};

// The command table. Letter tables end with a zero byte; the index of a letter selects its
// handler, and argument_counts[group][letter] is how many arguments it reads ([Tg] reads 1
// plus its pattern's length: tg_arguments).
enum class Group : std::uint8_t { cycle, music, palette, text, screen };
inline constexpr char group_letters[] = "CMPTS";
inline constexpr char cycle_letters[] = "csdfl";
inline constexpr char palette_letters[] = "cr";
inline constexpr char text_letters[] = "fdscigwlrtbmv";
inline constexpr char screen_letters[] = "bw";
inline constexpr const char* command_letters[] = {cycle_letters, "", palette_letters, text_letters,
                                                  screen_letters};
inline constexpr int group_count = 5;
inline constexpr int max_letters = 13;
inline constexpr std::uint8_t argument_counts[group_count][max_letters] = {
    {5, 2, 2, 2, 2},                          // C c s d f l
    {1},                                      // M
    {4, 2},                                   // P c r
    {1, 1, 1, 1, 2, 0, 1, 1, 1, 1, 1, 8, 1},  // T f d s c i g w l r t b m v
    {1, 1},                                   // S b w
};
inline constexpr int tg_letter = 5;  // [Tg]
constexpr int tg_arguments(std::uint16_t pattern) {
    return 1 + pattern_lengths[clamp_pattern(pattern)];
}
// The most any command reads: [Tg] with a pattern of 38 colours.
inline constexpr int max_arguments = 1 + 38;
static_assert(tg_arguments(4) == max_arguments &&
              argument_counts[3][11] == intro::mask_colour_count);

// [Ts n]: the scroll_speed that argument n sets, (n + 1) x 2 with 6 taken as 8.
constexpr std::uint16_t scroll_speed_for(std::uint16_t n) {
    const std::uint16_t speed = std::uint16_t((n + 1) * 2);
    return speed == 6 ? 8 : speed;
}

// What the reader met, told to its observer.
struct Command {
    Group group;
    std::uint8_t letter;  // index in its group's letter table; 0 in group M
    std::uint16_t open;   // text_pos of its '['
    std::uint16_t close;  // of the character read as its closing bracket
    std::uint8_t count;   // arguments read
    std::uint16_t args[max_arguments];
};

struct Argument {
    std::uint16_t at;            // text_pos of its first character
    const std::uint8_t* stored;  // what the ArgumentBuffer holds, `length` characters
    std::uint8_t length;
    std::uint8_t ended_by;  // ',' or ']', or 0 when it ran on past four characters
    std::uint16_t value;
};

// Forms that the reader shows as text instead of running them.
enum class Shown : std::uint8_t {
    bracket,        // "[[": a bracket
    no_group,       // "[" and no group letter: that letter is shown
    no_letter,      // a group letter and no command letter: that character is shown
    no_end_marker,  // "[E" not going on to "[END]": the first character that differs
};

// An observer that looks at nothing; every call is inlined away.
struct NoObserver {
    void argument(const Argument&) {}
    void separator(std::uint16_t /*at*/, std::uint8_t /*c*/) {}
    void command(const Command&) {}
    // `group` is the form's for Shown::no_letter.
    void shown(Shown, std::uint16_t /*open*/, Group /*group*/, std::uint8_t /*character*/) {}
    void end_marker(std::uint16_t /*open*/) {}
};

// Where the reader stands: the text, its text_pos and the ArgumentBuffer.
struct TextReader {
    const intro::ScrollText& text;
    intro::Le16& pos;
    intro::ArgumentBuffer& buffer;
    bool wrapped = false;  // reading went past the slot's end and on from character 0

    // Adds one to text_pos (16 bits, wrapping) and gives that ScrollText byte. A text_pos
    // past the slot (a text without its end marker, or a stored position beyond it) wraps to
    // character 0, so reading never leaves the ScrollText.
    std::uint8_t next() {
        pos += 1;
        if (pos >= intro::scroll_text_size) {
            pos = 0;
            wrapped = true;
        }
        return text[pos];
    }
};

// Index of the first entry of a zero-terminated letter table equal to `letter`.
constexpr std::optional<int> find_letter(const char* table, std::uint8_t letter) {
    for (int i = 0; table[i] != 0; ++i) {
        if (std::uint8_t(table[i]) == letter) return i;
    }
    return std::nullopt;
}

// One run of commands within the limits reads fewer characters than this: it ends at the end
// marker at the latest, which stands within the 7000-byte slot. A text that is all commands
// and has no marker would otherwise keep one scroll step reading for ever.
inline constexpr int max_commands_per_run = int(intro::scroll_text_size);

// The ArgumentBuffer holds up to four characters and the comma or bracket that ends them. An
// argument that runs on past four characters ends at its fifth, whatever that is, and takes
// the value of its first four: the buffer never overflows and a text of digits alone cannot
// keep the reader going.
template <class Observer>
std::uint16_t read_argument(TextReader& r, Observer& observer) {
    std::uint16_t at = 0;
    std::size_t stored = 0;
    std::uint8_t ch = 0;
    do {
        ch = r.next();
        if (stored == 0) at = r.pos;
        r.buffer[stored++] = ch;
    } while (ch != ',' && ch != ']' && stored < r.buffer.size());
    // The closing bracket is read again by the command or by run_commands.
    if (ch == ']') r.pos -= 1;
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(stored, r.buffer.size() - 1); ++i) {
        const std::uint8_t c = r.buffer[i];
        if (c < '0' || c > '9') break;
        value = std::uint16_t(value * 10 + (c - '0'));
    }
    const bool ended = ch == ',' || ch == ']';
    observer.argument(Argument{at, r.buffer.data(), std::uint8_t(ended ? stored - 1 : stored),
                               ended ? ch : std::uint8_t(0), value});
    return value;
}

// Reads one command after its group letter; `e` is the character after that letter.
template <class Observer>
void read_command(TextReader& r, Group group, std::uint8_t e, std::uint16_t open,
                  Observer& observer) {
    Command c{};
    c.group = group;
    c.open = open;
    if (group == Group::music) {
        observer.separator(r.pos, e);
    } else {
        const std::optional<int> letter = find_letter(command_letters[int(group)], e);
        if (!letter) {
            observer.shown(Shown::no_letter, open, group, e);
            return;
        }
        c.letter = std::uint8_t(*letter);
        const std::uint8_t separator = r.next();  // whatever it is
        observer.separator(r.pos, separator);
    }
    int count = argument_counts[int(group)][c.letter];
    if (group == Group::text && c.letter == tg_letter) count = 1;
    for (int i = 0; i < count; ++i) {
        c.args[i] = read_argument(r, observer);
        if (group == Group::text && c.letter == tg_letter && i == 0)
            count = tg_arguments(c.args[0]);
    }
    c.count = std::uint8_t(count);
    r.next();  // the character after the last argument: the closing bracket in good text
    c.close = r.pos;
    observer.command(c);
}

// Reads the commands that start at `char_code` and gives the character to show.
template <class Observer>
TextChar read_commands(TextReader& r, std::uint8_t char_code, Observer& observer) {
    for (int run = 0; run < max_commands_per_run; ++run) {
        if (char_code != '[') return {char_code, false};
        const std::uint16_t open = r.pos;
        const std::uint8_t d = r.next();
        if (d == '[') {
            observer.shown(Shown::bracket, open, Group::cycle, '[');
            return {'[', false};
        }
        if (d == 'E') {
            for (const char expected : {'N', 'D', ']'}) {
                const std::uint8_t x = r.next();
                if (x != std::uint8_t(expected)) {
                    observer.shown(Shown::no_end_marker, open, Group::cycle, x);
                    return {x, false};
                }
            }
            observer.end_marker(open);
            return {' ', true};
        }
        const std::optional<int> group = find_letter(group_letters, d);
        if (!group) {
            observer.shown(Shown::no_group, open, Group::cycle, d);
            return {d, false};
        }
        read_command(r, Group(*group), r.next(), open, observer);
        char_code = r.next();
    }
    // Past the limit the run stops where it stands and shows that character.
    return {char_code, false};
}

// The intro's reader: the data set's text at its text_pos.
inline TextReader reader_of(intro::Intro& in) {
    return TextReader{in.data.scroll_text, in.data.scroller.text_pos, in.work.argument};
}

// Carries out one command that the reader has read.
void run_command(intro::Intro& in, const Command& command);

// The intro's observer of its reader: each command runs as soon as it has been read, and
// `also` sees everything the reader meets.
template <class Observer>
struct Running {
    intro::Intro& in;
    Observer& also;

    void argument(const Argument& a) { also.argument(a); }
    void separator(std::uint16_t at, std::uint8_t c) { also.separator(at, c); }
    void command(const Command& c) {
        also.command(c);
        run_command(in, c);
    }
    void shown(Shown form, std::uint16_t open, Group group, std::uint8_t c) {
        also.shown(form, open, group, c);
    }
    void end_marker(std::uint16_t open) { also.end_marker(open); }
};

// Adds one to text_pos and gives that ScrollText byte.
std::uint8_t next_text_char(intro::Intro& in);
// Runs the commands that start at `char_code` and gives the character to show; `observer`
// sees what the reader meets (the intro's own run passes none).
template <class Observer>
TextChar run_commands(intro::Intro& in, std::uint8_t char_code, Observer& observer) {
    TextReader r = reader_of(in);
    Running<Observer> running{in, observer};
    return read_commands(r, char_code, running);
}
TextChar run_commands(intro::Intro& in, std::uint8_t char_code);
// Reads one argument through the ArgumentBuffer and gives its value.
std::uint16_t read_argument(intro::Intro& in);

}  // namespace scroller
