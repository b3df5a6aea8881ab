/*
 * Turns a tune, written either as MML text or as a standard MIDI file, into the note records of a
 * Song slot. The MML parser and the MIDI reader both first build a list of TimedNote in seconds,
 * in time order and without overlaps, and to_records then rounds that list to timer ticks. A MIDI
 * file may sound many notes at once, so its reader first reduces them to the highest note at each
 * moment. The SongReport gathers counts on the way, and describe_midi repeats the MIDI import with
 * other choices to tell the user which one would play more. write_song comes last and lays the
 * finished records into the slot.
 */
#include "authoring/song_import.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "authoring/text_import.hpp"

namespace authoring {
namespace {

// A note in time before it becomes records: start and end in seconds.
struct TimedNote {
    // Seconds rather than ticks, so that tempo changes and odd lengths keep their fractions until
    // to_records rounds them once.
    double start = 0;
    double end = 0;
    int midi = -1;  // MIDI note number, -1 for a rest
    // Tenths of the note kept silent at its end; 0 is legato.
    int articulation = 0;
};

// Note number 60 is middle C, the sequencer's octave 3, pitch code 1.
void to_pitch(int midi, std::uint8_t& octave, std::uint8_t& pitch_code) {
    // Needs midi in 24..131, which both readers ensure before they get here: 24 gives octave 0 and
    // code 1, 131 gives octave 8 and code 12. A lower number would make the octave negative and
    // wrap in the byte. Code 0 is never produced, as it marks a rest.
    octave = std::uint8_t(midi / 12 - 2);
    pitch_code = std::uint8_t(midi % 12 + 1);
}

// Places the notes on whole timer ticks, measured from the song's start so that rounding never
// adds up to drift; a gap between notes becomes a rest. Long notes are split.
ImportedSong to_records(const std::vector<TimedNote>& timed, SongReport report) {
    ImportedSong song;
    // Every record written moves this on by its ticks, so it is the tick at which the next record
    // will start.
    long at = 0;             // ticks written so far
    long long unstored = 0;  // records past the room of the Song slot, counted but not kept
    // Writes one note or rest (midi -1) as one or more records of at most max_note_ticks each. It
    // does not move `at`; the caller does that.
    auto emit = [&](int midi, int articulation, long ticks) {
        while (ticks > 0) {
            // A song already past what the Song slot holds is refused by every caller; its
            // further records are only counted, so that a note of hours cannot fill memory.
            if (song.notes.size() > max_song_notes) {
                // Rounds up to the number of pieces the remaining ticks would have made: with
                // pieces of 255, 600 ticks count as (600 + 254) / 255 = 3.
                unstored += (ticks + max_note_ticks - 1) / max_note_ticks;
                return;
            }
            const long piece = std::min<long>(ticks, max_note_ticks);
            ticks -= piece;
            NoteRecord r;
            if (midi >= 0) to_pitch(midi, r.octave, r.pitch_code);
            // Every piece but the last is legato, so a split note sounds as one.
            r.articulation = std::uint8_t(ticks > 0 ? 0 : articulation);
            // Records hold duration in finer units than ticks, so the merge tests below divide by
            // the same factor before comparing with max_note_ticks.
            r.duration = std::uint16_t(piece * music::duration_units_per_tick);
            song.notes.push_back(r);
            if (ticks > 0) ++report.split;
        }
    };
    for (const TimedNote& n : timed) {
        // Both ends are rounded from absolute time, not the length by itself. Three notes of 2.4
        // ticks end at 2.4, 4.8 and 7.2, so they get 2, 3 and 2 ticks and the third still ends
        // within half a tick of its true place.
        const long start = std::lround(n.start * ticks_per_second);
        const long end = std::lround(n.end * ticks_per_second);
        if (start > at) {
            // A gap: a rest, merged with a rest written just before.
            if (!song.notes.empty() && song.notes.back().pitch_code == 0 &&
                song.notes.back().duration / music::duration_units_per_tick + (start - at) <=
                    max_note_ticks) {
                song.notes.back().duration = std::uint16_t(
                    song.notes.back().duration + (start - at) * music::duration_units_per_tick);
            } else {
                emit(-1, 0, start - at);
            }
            at = start;
        }
        // Both ends fell on the same tick, as with 2.6 to 2.9, which both round to 3. No record
        // can hold zero ticks, so the note or rest is counted and skipped, and `at` stays for the
        // next one.
        if (end <= at) {
            ++report.dropped;
            continue;
        }
        // Rests that follow each other are joined while the sum fits one record, which saves room
        // in the slot; a sum that is too long starts a new record instead.
        if (n.midi < 0 && !song.notes.empty() && song.notes.back().pitch_code == 0 &&
            song.notes.back().duration / music::duration_units_per_tick + (end - at) <=
                max_note_ticks) {
            song.notes.back().duration = std::uint16_t(song.notes.back().duration +
                                                       (end - at) * music::duration_units_per_tick);
        } else {
            emit(n.midi, n.midi < 0 ? 0 : n.articulation, end - at);
        }
        // Measures the whole note before splitting, and only notes, not rests. Zero means that
        // none has been seen yet.
        if (n.midi >= 0 && (report.shortest_ticks == 0 || end - at < report.shortest_ticks))
            report.shortest_ticks = end - at;
        at = end;
    }
    // Counts the records that were not stored as well, so the caller sees the full size of a song
    // that is too long.
    report.notes = std::int64_t(song.notes.size()) + unstored;
    song.report = report;
    return song;
}

// Reads MML in one pass from left to right. Tempo, octave, default length and articulation are
// settings that stay until changed, and each note takes their values at the moment it is read.
// Nothing resets them, so an object serves for one parse() only.
class MmlParser {
  public:
    MmlParser(std::string_view text, const std::string& file) : s_(text), file_(file) {}

    // Parses the whole text; every fault is kept (up to max_errors), in file order.
    Result<ImportedSong> parse() {
        SongReport report;
        // The comma runs skip_space first, so trailing blanks or a comment do not count as another
        // command.
        while (skip_space(), at_ < s_.size()) {
            const std::size_t here = at_;
            auto r = step(here);
            if (r) continue;
            if (errors_.size() == max_errors) {
                // This fault takes the place of the one just met, so the list holds at most
                // max_errors + 1 entries. The caller still gets the first fault as the result.
                errors_.push_back(fail(here,
                                       "more faults from here on; the rest of the text is "
                                       "not read"));
                return errors_.front();
            }
            errors_.push_back(r.error());
            // Guarantees progress: a fault that consumed nothing would otherwise be met again at
            // the same place for ever.
            if (at_ == here) ++at_;
        }
        // A tie still pending here had no note to use it up.
        if (tie_)
            errors_.push_back(
                fail(s_.size(), "the song ends with '&', which needs a note after it"));
        // Must be set before to_records, which takes the report by value and adds its own counts
        // to that copy.
        report.merged = merged_;
        bool any_sound = std::any_of(notes_.begin(), notes_.end(),
                                     [](const TimedNote& n) { return n.midi >= 0; });
        // Left out when there are other faults, since those may be the reason that no note was
        // read.
        if (!any_sound && errors_.empty())
            errors_.push_back(fail(s_.size(), "the song has no notes"));
        if (!errors_.empty()) return errors_.front();
        return to_records(notes_, report);
    }

    const std::vector<Error>& errors() const { return errors_; }

  private:
    static constexpr std::size_t max_errors = 1000;

    // One command at `here`.
    Result<Ok> step(std::size_t here) {
        // The cast matters: tolower is undefined for negative values, which bytes from 0x80 up are
        // where char is signed.
        const char c = char(std::tolower(std::uint8_t(s_[at_])));
        // The letter is consumed before its argument is read, so number() and the note reader
        // start right behind it.
        ++at_;
        if (c == 't') {
            auto v = number(32, 255, "tempo (quarter notes a minute)");
            if (!v) return v.error();
            tempo_ = *v;
        } else if (c == 'l') {
            auto v = length_value();
            if (!v) return v.error();
            // The dots are stored with the length: "l4." makes the default 0.25 + 0.125 = 0.375 of
            // a whole note.
            default_length_ = *v;
        } else if (c == 'o') {
            auto v = number(1, 9, "octave");
            if (!v) return v.error();
            octave_ = *v;
        } else if (c == '>') {
            if (octave_ == 9) return fail(here, "'>' goes above octave 9");
            ++octave_;
        } else if (c == '<') {
            if (octave_ == 1) return fail(here, "'<' goes below octave 1");
            --octave_;
        } else if (c == 'q') {
            auto v = number(0, 10, "articulation (tenths kept silent)");
            if (!v) return v.error();
            articulation_ = *v;
        } else if (c == 'm') {
            if (at_ >= s_.size()) return fail(here, "'m' needs 'n', 'l' or 's' after it");
            // Takes the next character whatever it is, so the 'l' of "ml" is not read as the
            // length command.
            const char k = char(std::tolower(std::uint8_t(s_[at_++])));
            if (k == 'n')
                articulation_ = normal_articulation;
            else if (k == 'l')
                articulation_ = 0;
            else if (k == 's')
                articulation_ = staccato_articulation;
            else
                return fail(here,
                            std::string("unknown articulation 'm") + k + "': use mn, ml or ms");
        } else if ((c >= 'a' && c <= 'g') || c == 'r' || c == 'p') {
            auto note = parse_note(c, here);
            if (!note) return note.error();
        } else if (c == '&') {
            // A rest cannot be tied. This test also ensures that parse_note finds a note in
            // notes_.back() whenever tie_ is set, as notes are never removed.
            if (notes_.empty() || notes_.back().midi < 0)
                return fail(here, "'&' ties a note to the note before, but there is none");
            tie_ = true;
        } else {
            // A UTF-8 character counts once: its continuation bytes go with it.
            while (at_ < s_.size() && (std::uint8_t(s_[at_]) & 0xC0) == 0x80) ++at_;
            // Marks the end of the offending character before its digits are passed over: "x12."
            // gives one fault that names only 'x'.
            const std::size_t end = at_;
            // Its number and dots, if any, go with it too, rather than as faults of their own.
            while (at_ < s_.size() && (std::isdigit(std::uint8_t(s_[at_])) || s_[at_] == '.'))
                ++at_;
            return fail(here, "unexpected '" + std::string(s_.substr(here, end - here)) + "'");
        }
        return Ok{};
    }

    // In the same tenths as 'q': mn leaves a tenth of the note silent, ms half of it.
    static constexpr int normal_articulation = 1;
    static constexpr int staccato_articulation = 5;

    // Faults come in file order, so the count of lines and columns goes on from the last one.
    Error fail(std::size_t at, const std::string& message) {
        // A place before the last one forces a count from the start again. Otherwise only the text
        // since the last fault is walked, so a thousand faults do not cost a thousand full scans.
        if (at < counted_) counted_ = 0, line_ = 1, column_ = 1;
        for (; counted_ < at && counted_ < s_.size(); ++counted_) {
            if (s_[counted_] == '\n')
                ++line_, column_ = 1;
            else if ((std::uint8_t(s_[counted_]) & 0xC0) != 0x80)
                ++column_;
        }
        return Error{file_, line_, column_, message};
    }

    // Runs only between commands. Inside one, blanks are not skipped: "c 4" is the note c followed
    // by an unexpected '4'.
    void skip_space() {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == ';') {
                while (at_ < s_.size() && s_[at_] != '\n') ++at_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|') {
                ++at_;
            } else {
                break;
            }
        }
    }

    bool digit_next() const { return at_ < s_.size() && std::isdigit(std::uint8_t(s_[at_])); }

    // Reads a decimal number that must start right here. Faults point at the number itself and not
    // at the command letter.
    Result<int> number(int lo, int hi, const char* what) {
        const std::size_t start = at_;
        if (!digit_next()) return fail(start, std::string("a number (") + what + ") must follow");
        // Reading stops once the value reaches 100000, so a long row of digits cannot overflow,
        // and such a value is far beyond every `hi` used in this parser.
        long v = 0;
        while (digit_next() && v < 100000) v = v * 10 + (s_[at_++] - '0');
        if (v < lo || v > hi)
            return fail(start, std::string(what) + " " + std::to_string(v) + " is out of range " +
                                   std::to_string(lo) + ".." + std::to_string(hi));
        return int(v);
    }

    // A length: 1, 2, 4, ... 64 (a whole, half, quarter note ...), then dots; as a fraction of
    // a whole note.
    Result<double> length_value() {
        const std::size_t start = at_;
        auto n = number(1, 64, "note length");
        if (!n) return n.error();
        // A power of two shares no bit with the number below it: 16 & 15 is 0, but 12 & 11 is 8.
        // Zero would pass as well, but the range from 1 has already refused it.
        if (*n & (*n - 1))
            return fail(start,
                        "note length " + std::to_string(*n) + " is not 1, 2, 4, 8, 16, 32 or 64");
        return dots(1.0 / *n);
    }

    // Each dot adds half of what the one before added: a quarter note with two dots is 0.25 +
    // 0.125 + 0.0625 = 0.4375. The sum stays below twice the length, however many dots follow.
    double dots(double length) {
        double add = length / 2;
        while (at_ < s_.size() && s_[at_] == '.') {
            ++at_;
            length += add;
            add /= 2;
        }
        return length;
    }

    Result<Ok> parse_note(char c, std::size_t here) {
        int midi = -1;
        if (c != 'r' && c != 'p') {
            static constexpr int semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
            int pitch = semitone[c - 'a'];
            // Signs add up and may cross the octave: "c-" in octave 4 is 60 - 1 = 59, the b below.
            // The range is therefore tested on the final number, not on the octave.
            while (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '#' || s_[at_] == '-')) {
                pitch += s_[at_] == '-' ? -1 : 1;
                ++at_;
            }
            midi = (octave_ + 1) * 12 + pitch;
            // The speaker's nine octaves: C of octave 1 (33 Hz) to B of octave 9.
            if (midi < 24 || midi > 131) return fail(here, "this note lies outside octaves 1..9");
        }
        // A note without a number takes the default length, and its own dots extend that: after
        // "l4", "c." is 0.375. A number replaces the default, dots included.
        double length = default_length_;
        if (digit_next()) {
            auto v = length_value();
            if (!v) return v.error();
            length = *v;
        } else {
            length = dots(length);
        }
        // A length is part of a whole note, which is four quarter notes: 0.25 at tempo 120 is 0.25
        // * 4 * 60 / 120 = 0.5 seconds.
        const double seconds = length * 4 * 60.0 / tempo_;
        if (tie_) {
            // Cleared before the pitch is compared, so that a mismatch gives one fault and does
            // not carry over to the next note.
            tie_ = false;
            if (notes_.back().midi != midi)
                return fail(here, "'&' ties only notes of the same pitch");
            // The first note simply grows. It keeps its own articulation, and no second record
            // arises that would strike the note again.
            notes_.back().end += seconds;
            time_ += seconds;
            ++merged_;
            return Ok{};
        }
        // Each entry starts exactly where the one before ended, because `end` and time_ are always
        // raised by the same amounts. Rests are entries too, so the list has no gaps.
        notes_.push_back(TimedNote{time_, time_ + seconds, midi, articulation_});
        time_ += seconds;
        return Ok{};
    }

    // Only a view: the text must outlive the parser.
    std::string_view s_;
    std::string file_;
    std::size_t at_ = 0;
    int tempo_ = 120;
    double default_length_ = 0.25;
    int octave_ = 4;
    int articulation_ = normal_articulation;
    bool tie_ = false;
    int merged_ = 0;
    std::vector<Error> errors_;
    std::size_t counted_ = 0;  // fail() has counted lines and columns up to here
    int line_ = 1, column_ = 1;
    double time_ = 0;
    std::vector<TimedNote> notes_;
};

// --- MIDI -------------------------------------------------------------------------------

struct MidiEvent {
    // Counted from the start of the track, not from the event before, so that events of different
    // tracks can be sorted together.
    std::uint64_t tick = 0;
    int order = 0;  // file order, so that equal ticks keep it
    int kind = 0;   // 0 note off, 1 note on, 2 tempo
    int note = 0;
    int channel = 0;  // 1..16
    int track = 0;
    std::uint32_t tempo = 500000;  // microseconds a quarter note
};

// A cursor over part of the file. u8, peek, be and skip do not check the end, so the caller must
// ask more() or take() first; varlen checks for itself.
class ByteReader {
  public:
    ByteReader(std::span<const std::uint8_t> b, std::size_t at, std::size_t end)
        : b_(b), at_(at), end_(end) {}
    bool more() const { return at_ < end_; }
    bool take(std::size_t n) const { return at_ + n <= end_; }
    std::uint8_t u8() { return b_[at_++]; }
    std::uint8_t peek() const { return b_[at_]; }
    // Big-endian, as MIDI stores its numbers, and at most four bytes, since more would push the
    // first ones out of the result.
    std::uint32_t be(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | b_[at_++];
        return v;
    }
    // Seven bits a byte, highest first, with the top bit set on all but the last: 0x81 0x48 is 1 *
    // 128 + 72 = 200. Returns false when the data ends early or a fourth byte still asks for more.
    bool varlen(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (!more()) return false;
            const std::uint8_t c = u8();
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) return true;
        }
        return false;
    }
    void skip(std::size_t n) { at_ += n; }
    std::size_t at() const { return at_; }

  private:
    std::span<const std::uint8_t> b_;
    std::size_t at_, end_;
};

std::string count_notes(int n) {
    return std::to_string(n) + (n == 1 ? " note" : " notes");
}

std::string list(const std::set<int>& values) {
    std::string s;
    for (int v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
}

// Why a MIDI file gives no notes for `choice`: what the file holds, what was left out and how
// to take it.
std::string nothing_chosen(const std::vector<MidiEvent>& events, const MidiChoice& choice) {
    // `total` covers the whole file, while the other counts cover only the chosen track, or the
    // whole file when none is chosen.
    int total = 0, in_track = 0, drums_in_track = 0;
    std::set<int> tracks, channels_in_track;
    for (const MidiEvent& e : events) {
        if (e.kind != 1) continue;
        ++total;
        tracks.insert(e.track);
        if (choice.track && e.track != *choice.track) continue;
        ++in_track;
        drums_in_track += e.channel == 10;
        channels_in_track.insert(e.channel);
    }
    if (total == 0) return "the MIDI file has no notes";
    const std::string where =
        choice.track ? "track " + std::to_string(*choice.track) : std::string("the MIDI file");
    // With notes in the file, this can be zero only if a track was chosen, so reading
    // *choice.track is valid here.
    if (in_track == 0)
        return "track " + std::to_string(*choice.track) + " has no notes; the notes are in track" +
               (tracks.size() == 1 ? " " : "s ") + list(tracks) + " (song.track)";
    if (!choice.channel) {
        // Only drums: channel 10 is left out unless it is asked for.
        return where + " has " + count_notes(drums_in_track) +
               (drums_in_track == 1 ? ", on channel 10" : ", all on channel 10") +
               " (percussion), which is left out; set channel = 10 "
               "under [song] to play the drums as pitches";
    }
    return where + " has no notes on channel " + std::to_string(*choice.channel) + "; its " +
           count_notes(in_track) + (in_track == 1 ? " is" : " are") + " on channel" +
           (channels_in_track.size() == 1 ? " " : "s ") + list(channels_in_track) +
           " (song.channel)";
}

}  // namespace

std::string SongReport::summary() const {
    std::string s = std::to_string(notes) + " note records";
    if (shortest_ticks)
        s += ", shortest note " + std::to_string(shortest_ticks) + " tick" +
             (shortest_ticks == 1 ? "" : "s");
    if (merged) s += ", " + std::to_string(merged) + " merged";
    if (dropped) s += ", " + std::to_string(dropped) + " dropped (shorter than half a tick)";
    if (hidden)
        s += ", " + std::to_string(hidden) +
             " left out under higher notes (the speaker plays one " + "voice)";
    if (split) s += ", " + std::to_string(split) + " split (longer than 255 ticks)";
    if (transposed) s += ", " + std::to_string(transposed) + " moved by octaves into range";
    return s;
}

Result<ImportedSong> parse_mml(std::string_view text, const std::string& file,
                               std::vector<Error>* all_errors) {
    // The faults are copied out after parsing because the parser owns them. A successful parse
    // leaves the caller's list empty.
    MmlParser parser(text, file);
    auto song = parser.parse();
    if (all_errors) *all_errors = parser.errors();
    return song;
}

Result<ImportedSong> parse_midi(std::span<const std::uint8_t> b, const std::string& file,
                                const MidiChoice& choice) {
    auto bad = [&](const std::string& m) { return Error{file, 0, 0, m}; };
    // 14 bytes are the signature, the length and the three header numbers, so the unchecked reads
    // below stay inside the data.
    if (b.size() < 14 || std::string_view(reinterpret_cast<const char*>(b.data()), 4) != "MThd")
        return bad("not a standard MIDI file (no MThd header)");
    ByteReader head(b, 4, b.size());
    const std::uint32_t header_len = head.be(4);
    const int format = int(head.be(2));
    const int track_count = int(head.be(2));
    const int division = int(head.be(2));
    if (header_len < 6) return bad("corrupt MIDI header");
    if (format > 1)
        return bad("MIDI format " + std::to_string(format) +
                   " is not supported; save as type 0 or 1");
    // The top bit selects SMPTE timing; without it the number is ticks a quarter note, by which
    // the time sum below divides.
    if (division & 0x8000)
        return bad("MIDI files timed in SMPTE frames are not supported; save with beats");
    if (division == 0) return bad("corrupt MIDI header: zero ticks a beat");
    if (choice.track && (*choice.track < 0 || *choice.track >= track_count))
        return bad("track " + std::to_string(*choice.track) +
                   " does not exist; the file has tracks 0.." + std::to_string(track_count - 1));

    std::vector<MidiEvent> events;
    std::vector<std::string> track_names;  // one a track, as far as they have been read
    // Uses the stated length and not a fixed 14, so a longer header is stepped over.
    std::size_t at = 8 + header_len;
    int order = 0;
    for (int t = 0; t < track_count; ++t) {
        if (at + 8 > b.size()) return bad("the file ends before track " + std::to_string(t));
        ByteReader hdr(b, at, b.size());
        const bool mtrk = hdr.be(4) == 0x4D54726B;
        const std::uint32_t len = hdr.be(4);
        if (!mtrk) return bad("track " + std::to_string(t) + " has no MTrk header");
        if (at + 8 + len > b.size()) return bad("track " + std::to_string(t) + " is cut short");
        // The reader ends with the chunk, so a damaged event cannot run on into the next track.
        ByteReader r(b, at + 8, at + 8 + len);
        at += 8 + len;
        // Pads the list with empty names for earlier tracks that had none. A size equal to t then
        // means that this track has no name yet, which the meta event test below uses to keep only
        // the first.
        track_names.resize(std::size_t(t));
        std::uint64_t tick = 0;
        // The last channel status of this track, for running status. It starts empty in each
        // track, so a track cannot begin with a bare data byte.
        int status = 0;
        while (r.more()) {
            std::uint32_t delta = 0;
            if (!r.varlen(delta)) return bad("corrupt event time in track " + std::to_string(t));
            tick += delta;
            if (!r.more()) return bad("track " + std::to_string(t) + " ends inside an event");
            int s = r.peek();
            // A byte with the top bit set is a new status and is consumed. Otherwise it is already
            // the first data byte and stays unread, and the last status applies again: after 90 3C
            // 40, a time and 3E 40 are another note on.
            if (s & 0x80)
                r.u8();
            else if (!status)
                return bad("corrupt event in track " + std::to_string(t));
            else
                s = status;
            if (s == 0xFF) {
                if (!r.take(1)) return bad("track " + std::to_string(t) + " ends inside an event");
                const int type = r.u8();
                std::uint32_t n = 0;
                if (!r.varlen(n) || !r.take(n))
                    return bad("corrupt meta event in track " + std::to_string(t));
                if (type == 0x03 && track_names.size() == std::size_t(t)) {
                    std::string name;
                    for (std::uint32_t k = 0; k < n && k < 40; ++k) {
                        // Looks ahead without moving the reader, as the skip below passes the
                        // whole name. Bytes that are not printable ASCII become '?', so the name
                        // can go into a message.
                        const char c = char(b[r.at() + k]);
                        name += (c >= 0x20 && c < 0x7F) ? c : '?';
                    }
                    track_names.push_back(name);
                }
                if (type == 0x51 && n == 3) {
                    MidiEvent e;
                    e.tick = tick, e.order = order++, e.kind = 2, e.track = t, e.tempo = r.be(3);
                    events.push_back(e);
                } else {
                    r.skip(n);
                }
                // End of track: whatever the chunk still holds is ignored, and `at` already points
                // to the next chunk.
                if (type == 0x2F) break;
                continue;
            }
            if (s == 0xF0 || s == 0xF7) {
                std::uint32_t n = 0;
                if (!r.varlen(n) || !r.take(n))
                    return bad("corrupt system exclusive event in track " + std::to_string(t));
                r.skip(n);
                continue;
            }
            // Meta and system exclusive events have left the loop round before this, so they do
            // not disturb running status.
            status = s;
            const int type = s & 0xF0;
            // Program change and channel pressure carry one data byte. Taking two would shift
            // every event that follows.
            const int data_bytes = (type == 0xC0 || type == 0xD0) ? 1 : 2;
            if (!r.take(std::size_t(data_bytes)))
                return bad("track " + std::to_string(t) + " ends inside an event");
            const int d1 = r.u8();
            const int d2 = data_bytes == 2 ? r.u8() : 0;
            if (type == 0x90 || type == 0x80) {
                MidiEvent e;
                // A note on with velocity 0 counts as a note off, which many files use to stay
                // within running status.
                e.tick = tick, e.order = order++, e.kind = (type == 0x90 && d2 > 0) ? 1 : 0;
                e.note = d1 & 0x7F, e.channel = (s & 0x0F) + 1, e.track = t;
                events.push_back(e);
            }
        }
    }
    // Merges the tracks into one time line. At equal ticks the lower track comes first, so a tempo
    // set in track 0 is in force before the notes of later tracks on that tick.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& c) {
        return a.tick != c.tick ? a.tick < c.tick : a.order < c.order;
    });

    // Choosing only a track still leaves out channel 10; drums are played only when the channel is
    // named.
    auto chosen = [&](const MidiEvent& e) {
        if (choice.track && e.track != *choice.track) return false;
        if (choice.channel) return e.channel == *choice.channel;
        return e.channel != 10;
    };

    // Note intervals in seconds, with tempo changes from every track.
    struct Held {
        double start;
        int count;
        int track;
    };
    std::vector<TimedNote> played;
    std::vector<std::pair<int, int>> played_from;  // each played note's (track, channel)
    std::map<std::pair<int, int>, Held> held;      // (channel, note)
    double seconds = 0;
    std::uint64_t last_tick = 0;
    std::uint32_t tempo = 500000;
    SongReport report;
    for (const MidiEvent& e : events) {
        // Uses the tempo in force before this event: at 480 ticks a quarter and 500000
        // microseconds, 240 ticks add 0.25 seconds. It runs before the filter below, so events
        // that are not chosen still move time on.
        seconds += double(e.tick - last_tick) * tempo / 1e6 / division;
        last_tick = e.tick;
        if (e.kind == 2) {
            // A tempo of zero would stop the clock and squeeze all later notes into one moment, so
            // the MIDI default of 120 quarter notes a minute is used.
            tempo = e.tempo ? e.tempo : 500000;
            continue;
        }
        if (!chosen(e)) continue;
        // The track is not part of the key, so a note off in one track also ends a note begun in
        // another on the same channel.
        const auto key = std::make_pair(e.channel, e.note);
        if (e.kind == 1) {
            auto it = held.find(key);
            if (it != held.end()) {
                // Struck again while held: the first sounding ends here.
                played.push_back({it->second.start, seconds, e.note, 0});
                played_from.push_back({it->second.track, e.channel});
                // The entry stays held with a new start, so one note off is enough to end it
                // afterwards.
                it->second.start = seconds;
                it->second.track = e.track;
            } else {
                held[key] = {seconds, 1, e.track};
            }
        } else {
            auto it = held.find(key);
            // A note off with nothing held is ignored.
            if (it == held.end()) continue;
            played.push_back({it->second.start, seconds, e.note, 0});
            played_from.push_back({it->second.track, e.channel});
            held.erase(it);
        }
    }
    // Notes never released end at the time of the last note or tempo event.
    for (const auto& [key, h] : held) {
        played.push_back({h.start, seconds, key.second, 0});
        played_from.push_back({h.track, key.first});
    }
    if (played.empty()) return bad(nothing_chosen(events, choice));

    // One voice: at every moment the highest note that sounds. The time line is cut at every
    // start and end; each piece plays its highest note, and pieces of the same sounding join.
    for (auto& n : played) {
        while (n.midi < 24) n.midi += 12, ++report.transposed;
        while (n.midi > 131) n.midi -= 12, ++report.transposed;
    }
    // Sweep the time line: at each time where a note starts or ends, apply those edges, and
    // the piece up to the next time plays the highest note held (the earliest of equals).
    struct Edge {
        double t;
        bool start;
        int k;
    };
    std::vector<Edge> edges;
    for (std::size_t k = 0; k < played.size(); ++k) {
        // A note without length would have both edges at one time. As their order there is not
        // fixed, the end could be applied first and leave the note held for good.
        if (played[k].end <= played[k].start) continue;
        edges.push_back({played[k].start, true, int(k)});
        edges.push_back({played[k].end, false, int(k)});
    }
    // The order among equal times does not matter, because the sweep applies all of them before it
    // looks at what is held.
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.t < b.t; });
    // The last element is the highest note. The index is negated so that the lowest index wins
    // among equals: of (60, -2) and (60, -5), the first sorts last.
    std::set<std::pair<int, int>> active;  // (note, -index)
    std::vector<TimedNote> voice;
    // Runs parallel to `voice`: the index in `played` from which each piece comes.
    std::vector<int> voice_source;
    std::vector<bool> heard(played.size(), false);
    for (std::size_t i = 0; i < edges.size();) {
        const double a = edges[i].t;
        // Comparing doubles exactly works here, since events on one tick share the very same
        // computed value.
        for (; i < edges.size() && edges[i].t == a; ++i) {
            const auto key = std::make_pair(played[std::size_t(edges[i].k)].midi, -edges[i].k);
            if (edges[i].start)
                active.insert(key);
            else
                active.erase(key);
        }
        // Nothing sounds until the next edge, so no piece is written, and to_records turns the gap
        // into a rest. The first test also keeps the read of edges[i] below in bounds.
        if (i == edges.size() || active.empty()) continue;
        const double z = edges[i].t;
        const int best = -active.rbegin()->second;
        // An edge of a lower note cut the time line but did not change what is heard. The piece is
        // extended, so the note is not struck again.
        if (!voice_source.empty() && voice_source.back() == best && voice.back().end == a) {
            voice.back().end = z;
            continue;
        }
        // If E is held while G sounds above it for a beat, the voice is E, G, E: three pieces, one
        // counted here, and neither note hidden.
        if (heard[std::size_t(best)])
            ++report.merged;  // a note heard again after a higher one ended
        heard[std::size_t(best)] = true;
        voice.push_back({a, z, played[std::size_t(best)].midi, 0});
        voice_source.push_back(best);
    }
    // Notes that no piece ever took, including those without length.
    for (bool h : heard)
        if (!h) ++report.hidden;
    // Every part of the file, and how many of its notes this import plays.
    std::map<std::pair<int, int>, MidiPart> parts;  // (track, channel)
    for (const MidiEvent& e : events) {
        if (e.kind != 1) continue;
        MidiPart& p = parts[{e.track, e.channel}];
        // The map has just made this entry, so its fixed fields and first bounds are filled in.
        // The range shows the file's own note numbers, before any move by octaves.
        if (p.notes == 0) {
            p.track = e.track, p.channel = e.channel, p.lowest = p.highest = e.note;
            // The name list ends at the last track that had a name, so later tracks may lie beyond
            // it.
            if (std::size_t(e.track) < track_names.size())
                p.track_name = track_names[std::size_t(e.track)];
        }
        ++p.notes;
        p.lowest = std::min(p.lowest, e.note), p.highest = std::max(p.highest, e.note);
    }
    // Counts a note once, however many pieces it plays in. The key always exists already, as each
    // played note came from a note on of that track and channel.
    for (std::size_t k = 0; k < played.size(); ++k)
        if (heard[k]) ++parts[played_from[k]].heard;
    auto song = to_records(voice, report);
    for (auto& [where, p] : parts) song.parts.push_back(p);
    return song;
}

namespace {

// A MIDI note number as a name, middle C (60) as C4.
std::string note_name(int midi) {
    static constexpr const char* names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                            "F#", "G",  "G#", "A",  "A#", "B"};
    // Expects midi of at least 0. This octave is one above that in the note records: 60 is C4 here
    // and octave 3 there.
    return names[midi % 12] + std::to_string(midi / 12 - 1);
}

int heard_in(const ImportedSong& song) {
    int n = 0;
    for (const MidiPart& p : song.parts) n += p.heard;
    return n;
}

std::string choice_text(const MidiChoice& c) {
    std::string s;
    if (c.track) s = "track = " + std::to_string(*c.track);
    if (c.channel)
        s += (s.empty() ? "" : ", ") + std::string("channel = ") + std::to_string(*c.channel);
    return s.empty() ? "all tracks and channels but 10 (no track or channel set)" : s;
}

}  // namespace

// Describes the parts of a MIDI file, what the given choice plays, and which single track or
// channel would play the most. A file that cannot be read, or has no notes, gives an empty list.
std::vector<std::string> describe_midi(std::span<const std::uint8_t> bytes, const std::string& file,
                                       const MidiChoice& choice) {
    std::vector<std::string> lines;
    auto own = parse_midi(bytes, file, choice);
    // The parts come with any import that finds notes; one that finds none still has them.
    std::vector<MidiPart> parts;
    // The second choice takes all but the drums and the third only the drums, so a readable file
    // with any note succeeds with one of them. An import lists the parts of the whole file, so it
    // does not matter which.
    for (const MidiChoice& c : {choice, MidiChoice{}, MidiChoice{std::nullopt, 10}}) {
        auto any = parse_midi(bytes, file, c);
        if (any) {
            parts = any->parts;
            break;
        }
    }
    if (parts.empty()) return lines;
    // Points into `own`. It is null when the user's choice failed, and every part then shows 0
    // heard.
    const ImportedSong* used = own ? &own.value() : nullptr;
    // A file of thousands of parts gets the first 64 listed, and the 16 tracks with the most
    // notes tried alone (each try reads the file again).
    constexpr std::size_t listed = 64, tried_tracks = 16;
    for (const MidiPart& p : parts) {
        if (lines.size() == listed) {
            lines.push_back("and " + std::to_string(parts.size() - listed) + " more parts");
            break;
        }
        // Taken from the user's own import, because `parts` may come from a fallback whose heard
        // counts belong to another choice.
        int heard = 0;
        if (used)
            for (const MidiPart& q : used->parts)
                if (q.track == p.track && q.channel == p.channel) heard = q.heard;
        std::string line = "track " + std::to_string(p.track);
        if (!p.track_name.empty()) line += " \"" + p.track_name + "\"";
        line += ", channel " + std::to_string(p.channel) + ": " + std::to_string(p.notes) +
                (p.notes == 1 ? " note" : " notes") + ", " + note_name(p.lowest) + ".." +
                note_name(p.highest) + ", " + std::to_string(heard) + " heard";
        if (heard == 0 && p.channel == 10 && choice.channel != 10)
            line += " (percussion, left out)";
        lines.push_back(line);
    }
    // One track, or one channel, alone: the choice that plays the most notes.
    std::map<int, int> notes_of_track;
    std::set<int> channels;
    for (const MidiPart& p : parts) notes_of_track[p.track] += p.notes, channels.insert(p.channel);
    std::vector<std::pair<int, int>> by_notes;  // (-notes, track)
    // The negated count puts the track with the most notes first, and the lower track number first
    // among equals.
    for (const auto& [t, n] : notes_of_track) by_notes.push_back({-n, t});
    std::sort(by_notes.begin(), by_notes.end());
    if (by_notes.size() > tried_tracks) by_notes.resize(tried_tracks);
    // Back in order of track number, so that of equally good tracks the lowest is tried, and kept,
    // first.
    std::set<int> tracks;
    for (const auto& [n, t] : by_notes) tracks.insert(t);
    std::optional<MidiChoice> best;
    int best_heard = -1, best_hidden = 0;
    // More notes heard wins, then fewer hidden. On a full tie the earlier try stays, so tracks go
    // before channels. A choice without notes, such as a track of drums alone, is passed over.
    auto consider = [&](const MidiChoice& c) {
        auto r = parse_midi(bytes, file, c);
        if (!r) return;
        const int h = heard_in(r.value());
        if (h > best_heard || (h == best_heard && r->report.hidden < best_hidden))
            best = c, best_heard = h, best_hidden = r->report.hidden;
    };
    for (int t : tracks) consider(MidiChoice{t, std::nullopt});
    for (int c : channels) consider(MidiChoice{std::nullopt, c});
    std::string mine = "this import (" + choice_text(choice) + "): ";
    mine += used ? std::to_string(heard_in(*used)) + " notes heard, " +
                       std::to_string(used->report.hidden) + " left out under higher notes"
                 : std::string("no notes");
    lines.push_back(mine);
    if (best) {
        lines.push_back("the most notes alone: " + choice_text(*best) + " under [song], " +
                        std::to_string(best_heard) + " heard, " + std::to_string(best_hidden) +
                        " left out under higher notes");
    }
    for (auto& l : lines) l = file + ": " + l;
    return lines;
}

// The extension alone, in any case, decides the format: .mid and .midi are read as MIDI, and all
// else as MML. Only the MML path fills `all_errors`.
Result<ImportedSong> import_song(const std::string& path, const MidiChoice& choice,
                                 std::vector<Error>* all_errors, const files::Source& source) {
    auto bytes = read_file_bytes(path, source);
    if (!bytes) return bytes.error();
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = char(std::tolower(std::uint8_t(c)));
    if (ext == ".mid" || ext == ".midi") return parse_midi(bytes.value(), path, choice);
    // Converted only for its list of faults; the parser below gets the original bytes, so its
    // lines and columns match the file. The filter looks for words in the message, so it depends
    // on how convert_text phrases that fault.
    const ScriptText text = convert_text(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
    // Only UTF-8 faults matter here; an MML text needs no code page 437 glyphs.
    for (const Error& e : text.faults)
        if (e.message.find("not UTF-8") != std::string::npos) return e;
    return parse_mml(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                     path, all_errors);
}

// Clears the slot first, so nothing of an earlier, longer song remains behind the last record.
// Notes beyond max_song_notes are cut off, and the stored count matches what was written.
void write_song(intro::Song& song, const std::vector<NoteRecord>& notes) {
    song.fill(0);
    const std::size_t n = std::min(notes.size(), max_song_notes);
    music::write_note_count(song, std::uint16_t(n));
    for (std::size_t i = 0; i < n; ++i) music::write_note_record(song, i, notes[i]);
}

}  // namespace authoring
