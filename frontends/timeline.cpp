/*
 * Finds out when the commands in the intro's text take effect, and prints that as a table.
 * make_timeline() first reads the text without running anything, through CommandLog, which gives
 * the commands in reading order. It then runs a copy of the intro on a virtual PC behind
 * WatchingBus, which notes pass and virtual time whenever the text position has moved. Last it
 * matches the two lists by character position, and timeline_table() lays out the result. The
 * matching needs both lists in text order, which holds for the first pass only, so the run is
 * stopped at the end marker.
 */
#include "frontends/timeline.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "driver/driver.hpp"
#include "intro/context.hpp"
#include "machine/bus.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "scroller/commands.hpp"
#include "scroller/glyph.hpp"

namespace frontends {
namespace {

// Printable ASCII stays as it is, any other byte becomes a hex escape: 0x0A gives \x0A, so a
// command's text cannot break the table's lines.
std::string show_byte(std::uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, char(c));
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    return buf;
}

// Stops at the end of `v` when fewer than `n` values are left: 7,8,9 from index 1 with n = 4 gives
// "8,9".
std::string join(const std::vector<std::uint16_t>& v, std::size_t from, std::size_t n) {
    std::string s;
    for (std::size_t i = from; i < from + n && i < v.size(); ++i)
        s += (i > from ? "," : "") + std::to_string(v[i]);
    return s;
}

// What a command sets, in the words of the command language; values as the intro takes
// them (low bytes where it keeps only a byte).
std::string describe(char group, char letter, const std::vector<std::uint16_t>& a) {
    // `n` shows the whole word and `byte` its low byte, so 260 reads "260" or "4". An argument
    // that the command lacks shows as "?" instead of being read past the end.
    auto n = [&](std::size_t i) { return i < a.size() ? std::to_string(a[i]) : std::string("?"); };
    auto byte = [&](std::size_t i) {
        return i < a.size() ? std::to_string(a[i] & 0xFF) : std::string("?");
    };
    switch (group) {
        case 'C': {
            if (!a.empty() && a[0] >= std::uint16_t(intro::cycle_slot_count))
                return "nothing (there is no cycle slot " + n(0) + ")";
            const std::string slot = "cycle slot " + n(0) + ": ";
            switch (letter) {
                case 'c':
                    return slot + "entries " + byte(1) + ".." + byte(2) + ", mode " + byte(3) +
                           ", speed " + byte(4);
                case 's':
                    return slot + "speed " + byte(1);
                case 'd':
                    return slot + "mode " + byte(1);
                case 'f':
                    return slot + "first entry " + byte(1);
                default:
                    return slot + "last entry " + byte(1);
            }
        }
        case 'M': {
            // The low byte decides, so 256 reads as "music off", as does a missing argument.
            const int v = a.empty() ? 0 : a[0] & 0xFF;
            if (v == 0) return "music off";
            if (v == 1) return "music on";
            if (v == 2) return "music from the first note";
            return "music_on " + std::to_string(v);
        }
        case 'P':
            if (letter == 'c')
                return "palette entry " + byte(0) + " = " + byte(1) + "," + byte(2) + "," + byte(3);
            return "palette entries from " + byte(0) + ", " + n(1) +
                   " of them, back to the picture's";
        case 'T':
            switch (letter) {
                case 'f':
                    return "font " + byte(0);
                case 'd':
                    return std::string("double height ") +
                           ((a.empty() || (a[0] & 0xFF) == 0) ? "off" : "on");
                case 's': {
                    // Shows the speed that the scroller's own functions make of the argument, not
                    // the argument itself; a missing one counts as 0.
                    const std::uint16_t speed = scroller::scroll_speed_for(a.empty() ? 0 : a[0]);
                    return "speed " + std::to_string(scroller::band_speed(speed)) +
                           " pixels a pass";
                }
                case 'c':
                    return "glyph colour " + byte(0);
                case 'i':
                    return "colour map: pattern " + n(0) + " from colour " + byte(1);
                case 'g':
                    // The first argument is the pattern and up to four colours follow; more than
                    // five arguments in all means that colours were left out, which ",..." shows.
                    return "colour map: pattern " + n(0) + ", colours " + join(a, 1, 4) +
                           (a.size() > 5 ? ",..." : "");
                case 'w': {
                    const int v = a.empty() ? 0 : a[0] & 0xFF;
                    return v == intro::bounce_reverse ? std::string("bounce reversed")
                                                      : "bounce mode " + std::to_string(v);
                }
                case 'l':
                    return "window left " + n(0);
                case 'r':
                    return "window right " + n(0);
                case 't':
                    return "band top " + n(0);
                case 'b':
                    return "band bottom " + n(0);
                case 'm':
                    return "mask colours " + join(a, 0, a.size());
                default:
                    return "glyph offset " + n(0);
            }
        default:
            if (letter == 'b')
                return std::string("screen ") + ((a.empty() || (a[0] & 0xFF) == 0) ? "off" : "on");
            return "waits " + n(0) + "/100 s";
    }
}

// Each command that the intro's reader meets in a copy of the text, up to the end marker or
// until reading has gone once through the whole slot.
class CommandLog : public scroller::NoObserver {
  public:
    // The position is a copy, so reading ahead does not move the data set's own text_pos. The text
    // is held by reference and must outlive this object.
    CommandLog(const intro::IntroData& data, const authoring::ScriptText* text)
        : text_(data.scroll_text), source_(text), pos_(data.scroller.text_pos) {}

    // read_commands() reports to command() through the observer argument. The list is moved out at
    // the end, so an object serves for one read.
    std::vector<TimelineCommand> read() {
        scroller::TextReader r{text_, pos_, buffer_};
        while (!r.wrapped) {
            if (scroller::read_commands(r, r.next(), *this).end) break;
        }
        return std::move(found_);
    }

    void command(const scroller::Command& cmd) {
        TimelineCommand c;
        c.open = cmd.open;
        c.close = cmd.close;
        // Without a source text `where` keeps its default, and timeline_table() falls back to the
        // byte offset. An opening position beyond the table gets the source's end position.
        if (source_)
            c.where =
                c.open < source_->positions.size() ? source_->positions[c.open] : source_->end;
        // A command that closes at a lower position than it opens, having run over the slot's end,
        // gets no text here.
        for (std::size_t i = c.open; i <= c.close && i < text_.size() && c.close >= c.open; ++i)
            c.text += show_byte(text_[i]);
        const std::vector<std::uint16_t> args(cmd.args, cmd.args + cmd.count);
        c.effect = describe(scroller::group_letters[int(cmd.group)],
                            scroller::command_letters[int(cmd.group)][cmd.letter], args);
        found_.push_back(std::move(c));
    }

  private:
    const intro::ScrollText& text_;
    const authoring::ScriptText* source_;
    intro::Le16 pos_;
    intro::ArgumentBuffer buffer_{};
    std::vector<TimelineCommand> found_;
};

// Forwards to the virtual PC; before each operation it notes how far the text reader went.
class WatchingBus final : public machine::Bus {
  public:
    struct Step {
        std::int64_t pass;
        vpc::Nanos time;
        long from;  // the text_pos before, -1 for "before character 0"
        long to;    // after; -1 when the reader met the end marker (text_pos 0FFFFh)
    };

    WatchingBus(vpc::Pc& pc, const intro::IntroData& data)
        : pc_(pc), data_(data), last_(data.scroller.text_pos) {}

    std::vector<Step> steps;
    // Calls of INT 16h function 01h, the keyboard test. They serve as the pass counter: with none
    // so far the run is in pass 1.
    std::int64_t key_tests = 0;

    // look() comes first in each of these operations, so a step carries the time before the
    // operation's own cost is added.
    std::uint8_t in(std::uint16_t port) override { return look(), pc_.in(port); }
    void out(std::uint16_t port, std::uint8_t value) override { look(), pc_.out(port, value); }
    std::uint8_t poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) override {
        return look(), pc_.poll(port, mask, expected);
    }
    void interrupt(std::uint8_t vector, machine::Registers& r) override {
        look();
        // Counted after look(), so text read before this test still belongs to the pass that the
        // test closes.
        if (vector == 0x16 && (r.ax >> 8) == 0x01) ++key_tests;
        pc_.interrupt(vector, r);
    }
    void disable_interrupts() override { look(), pc_.disable_interrupts(); }
    void enable_interrupts() override { look(), pc_.enable_interrupts(); }
    void halt() override { look(), pc_.halt(); }
    void read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) override {
        look(), pc_.read_memory(linear, dst, n);
    }
    void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) override {
        look(), pc_.write_memory(linear, src, n);
    }
    void ram_work(std::uint32_t bytes) override { look(), pc_.ram_work(bytes); }
    // The two address lookups do not call look(); a move of text_pos is noted at the next real
    // operation.
    machine::FarPtr program_address(const void* host) override { return pc_.program_address(host); }
    machine::FarPtr native_entry(machine::InterruptHandler h, void* context) override {
        return pc_.native_entry(h, context);
    }

  private:
    // The reader does not announce its moves, so they are found by comparing text_pos with the
    // last value seen. Several characters read between two operations make one step.
    void look() {
        const std::uint16_t now = data_.scroller.text_pos;
        // A text_pos that starts at 0xFFFF is already in last_, so the start is not mistaken for
        // the end marker.
        if (now == last_) return;
        const auto as_long = [](std::uint16_t p) { return p == 0xFFFF ? -1L : long(p); };
        steps.push_back(Step{key_tests + 1, pc_.now(), as_long(last_), as_long(now)});
        last_ = now;
        // The first pass ends at the end marker, which puts text_pos back before character 0.
        if (now == 0xFFFF) pc_.request_stop();
    }

    vpc::Pc& pc_;
    const intro::IntroData& data_;
    std::uint16_t last_;
};

}  // namespace

// `limit` is virtual time. It bounds the run when the text has no end marker that the reader can
// reach.
Timeline make_timeline(const intro::IntroData& data, const authoring::ScriptText* text,
                       vpc::Nanos limit) {
    Timeline t;
    t.limit = limit;
    t.commands = CommandLog(data, text).read();

    // The intro works in its live data set, so it gets a copy and the caller's data stays
    // unchanged. The virtual PC and the bus refer to this copy, which must live as long as they
    // do.
    auto run_data = std::make_unique<intro::IntroData>(data);
    auto state = std::make_unique<intro::ProgramState>();
    vpc::Host host;
    auto pc = std::make_unique<vpc::Pc>(host);
    pc->set_time_limit(limit);
    pc->load_program(run_data.get(), sizeof *run_data);
    WatchingBus bus(*pc, *run_data);
    machine::Machine machine(bus);
    intro::Intro in{*run_data, state->work, machine};
    try {
        intro::run_intro(in, state->exit_line);
    } catch (const vpc::PowerOff&) {
        // The end marker or the time limit.
    }
    // Adds the pass that was under way when the run stopped.
    t.passes_run = bus.key_tests + 1;
    if (!bus.steps.empty()) t.first_read = bus.steps.front().time;

    // A command ran in the step whose reading reached its closing character. Reading only moves
    // forward through the first pass, until the end marker sends it back before character 0.
    std::size_t next_command = 0;
    for (const WatchingBus::Step& s : bus.steps) {
        // A text without a reachable marker wraps at the slot's end; what it reads after that
        // is no longer the first pass.
        if (s.to >= 0 && s.to < s.from) break;
        const bool end = s.to < 0 && s.from >= 0;
        // One step can reach several commands, which then share its pass and time. A step up to
        // character 40 takes commands closing at 15 and 40 and leaves one closing at 41 for a
        // later step.
        while (next_command < t.commands.size()) {
            TimelineCommand& c = t.commands[next_command];
            const long close = long(c.close);
            // The step to the end marker has no position to compare with, so it takes the commands
            // still left: they stand before the marker and were read on the way to it.
            if (!(end || close <= s.to)) break;
            // Commands that no step reaches do not get here; timeline_table() takes a pass of 0 to
            // mean "not reached".
            c.pass = s.pass;
            c.time = s.time;
            ++next_command;
        }
        if (end) {
            t.reached_end = true;
            t.end_pass = s.pass;
            t.end_time = s.time;
            break;
        }
    }
    return t;
}

namespace {

// Nanoseconds as seconds to the microsecond: 1500000 gives "0.001500".
std::string seconds(vpc::Nanos t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", double(t) / 1e9);
    return buf;
}

// The first snprintf measures and the second writes. It also writes a terminating zero, so the
// string is made one longer and that character dropped again. Strings must be passed as C strings,
// since the arguments go on to a C variadic function.
template <class... Args>
void append(std::string& out, const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string line(std::size_t(n) + 1, '\0');
    std::snprintf(line.data(), line.size(), format, args...);
    line.pop_back();
    out += line;
}

}  // namespace

std::string timeline_table(const Timeline& t, const std::string& file) {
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
    // The heading row counts towards the widths as well. The fifth column ends the line and needs
    // no padding, so its width is not measured.
    std::array<std::size_t, 5> width{};
    for (const auto& r : rows)
        for (std::size_t i = 0; i < 4; ++i) width[i] = std::max(width[i], r[i].size());
    std::string out;
    for (const auto& r : rows) {
        // Numbers right-aligned, words left-aligned.
        append(out, "%-*s  %-*s  %*s  %*s  %s\n", int(width[0]), r[0].c_str(), int(width[1]),
               r[1].c_str(), int(width[2]), r[2].c_str(), int(width[3]), r[3].c_str(),
               r[4].c_str());
    }
    if (t.commands.empty()) out += "(no commands in the text)\n";
    if (t.reached_end) {
        // The duration runs from the first character read, not from the start of the program:
        // first read at 2 s and marker at 12 s make 10 s.
        append(out,
               "one pass through the text: %s s, passes 1..%lld (first character read at %s s, "
               "end marker at %s s)\n",
               seconds(t.end_time - t.first_read).c_str(), static_cast<long long>(t.end_pass),
               seconds(t.first_read).c_str(), seconds(t.end_time).c_str());
    } else {
        append(out, "the end marker was not reached within %s virtual seconds (%lld passes)\n",
               seconds(t.limit).c_str(), static_cast<long long>(t.passes_run));
    }
    return out;
}

}  // namespace frontends
