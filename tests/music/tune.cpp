/*
 * Builds a tune as a list of notes, packs it into the four-byte records of a song slot, and
 * composes a scroll text whose embedded commands switch that music. Three of the four phrases
 * share their first twelve notes and differ in the ending. The last function ties it together: it
 * stores the tune, clears the text slot before copying the script in, and sets whether music is on
 * from the start.
 */
#include "tests/music/tune.hpp"

#include <cstring>

namespace tune_data {
namespace {

// Semitones of octave 3 (262 Hz C to 494 Hz B).
constexpr std::uint8_t C = 1, D = 3, E = 5, F = 6, G = 8;

// 240, 720 and 960 are whole multiples of 48, giving 5, 15 and 20 ticks, so the sequencer, which
// drops 48ths beyond whole ticks, keeps the rhythm exact.
constexpr std::uint16_t eighth = quarter / 2;
constexpr std::uint16_t dotted_quarter = quarter * 3 / 2;
constexpr std::uint16_t half = quarter * 2;

// Articulations: slurred into the next note, nearly joined, plain, detached.
constexpr std::uint8_t slurred = 0, joined = 1, plain = 2, detached = 6;

Note n(std::uint8_t pitch, std::uint16_t duration, std::uint8_t articulation,
       std::uint8_t octave = 3) {
    return Note{octave, pitch, articulation, duration};
}
// Pitch code 0 is what makes the rest; the octave is never heard.
Note rest(std::uint16_t duration) {
    return Note{3, 0, 0, duration};
}

void append(std::vector<Note>& to, std::initializer_list<Note> notes) {
    to.insert(to.end(), notes.begin(), notes.end());
}

// Bars 1 to 3 of the first, second and fourth phrases.
void opening(std::vector<Note>& t) {
    append(t, {n(E, quarter, plain), n(E, quarter, plain), n(F, quarter, plain),
               n(G, quarter, plain), n(G, quarter, plain), n(F, quarter, plain),
               n(E, quarter, plain), n(D, quarter, plain), n(C, quarter, plain),
               n(C, quarter, plain), n(D, quarter, plain), n(E, quarter, plain)});
}

}  // namespace

std::vector<Note> theme() {
    std::vector<Note> t;
    opening(t);
    append(t, {n(E, dotted_quarter, slurred), n(D, eighth, joined), n(D, dotted_quarter, joined),
               rest(eighth)});
    opening(t);
    append(t, {n(D, dotted_quarter, slurred), n(C, eighth, joined), n(C, dotted_quarter, joined),
               rest(eighth)});
    // The contrasting third phrase also fills 16 quarters, and drops to octave 2 for its last
    // note.
    append(t, {n(D, quarter, detached), n(D, quarter, detached), n(E, quarter, plain),
               n(C, quarter, plain), n(D, quarter, plain), n(E, eighth, slurred),
               n(F, eighth, slurred), n(E, quarter, plain), n(C, quarter, plain),
               n(D, quarter, plain), n(E, eighth, slurred), n(F, eighth, slurred),
               n(E, quarter, plain), n(D, quarter, plain), n(C, quarter, plain),
               n(D, quarter, plain), n(G, dotted_quarter, joined, 2), rest(eighth)});
    opening(t);
    append(t, {n(D, dotted_quarter, slurred), n(C, eighth, joined), n(C, half, slurred),
               rest(quarter)});
    return t;
}

void write_song(intro::Song& song, const std::vector<Note>& notes) {
    song.fill(0);
    const std::size_t count = notes.size();
    song[20] = std::uint8_t(count);
    song[21] = std::uint8_t(count >> 8);
    // The bound tests a record's last byte, so a record that would fit only in part is not
    // written.
    for (std::size_t k = 0; k < count && 36 + 4 * k + 3 < song.size(); ++k) {
        std::uint8_t* r = song.data() + 36 + 4 * k;
        r[0] = notes[k].octave;
        // Pitch goes in the high four bits, articulation in the low four: G plain is 8 and 2,
        // giving 0x82. The mask keeps a large articulation from spilling into the pitch.
        r[1] = std::uint8_t(notes[k].pitch_code << 4 | (notes[k].articulation & 0x0F));
        // Low byte first: 480 is stored as 0xE0, 0x01.
        r[2] = std::uint8_t(notes[k].duration);
        r[3] = std::uint8_t(notes[k].duration >> 8);
    }
}

namespace {

// At a scroll speed of 2 pixels a pass and 35 passes a second a glyph is due about every
// 0.11 s: 8.75 characters a second. Each stretch is padded to the seconds it should last.
std::string stretch(const std::string& text, double seconds) {
    std::string s = text;
    // The seconds are a minimum, since longer text is never cut: 12 s asks for 105 characters but
    // the first stretch already has 150, while the last grows from 89 to 175.
    const std::size_t length = std::size_t(seconds * 8.75);
    if (s.size() < length) s.append(length - s.size(), ' ');
    return s;
}

}  // namespace

std::string script() {
    std::string s;
    s += "[M 1]";
    s += stretch(
        "MUSIC ON: the speaker plays a theme of 1824, note by note from the timer "
        "tick, with a rest after each phrase and notes slurred, plain or detached ... ",
        12.0);
    s += "[M 0]";
    s += stretch("MUSIC OFF for three seconds ... ", 3.0);
    s += "[M 1]";
    s += stretch(
        "MUSIC ON again: the note under way passes in silence, then the tune plays "
        "on from there ... ",
        10.0);
    s += "[M 2]";
    s += stretch(
        "MUSIC FROM THE TOP: the rest of this note is silent, then the first note "
        "comes again ... ",
        20.0);
    s += intro::end_marker;
    return s;
}

void write_tune_data(intro::IntroData& data, bool music_on) {
    write_song(data.song, theme());
    const std::string text = script();
    data.scroll_text.fill(0);
    // The fill above supplies the NULs after the text; a text longer than the slot is cut, losing
    // its end marker.
    std::memcpy(data.scroll_text.data(), text.data(),
                text.size() < data.scroll_text.size() ? text.size() : data.scroll_text.size());
    data.music_on = music_on ? 1 : 0;
}

}  // namespace tune_data
