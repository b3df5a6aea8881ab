// `marquee check` and `marquee build` on spoiled projects: each fault gives its exact message
// and exit code, and a build with an error writes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "authoring/project.hpp"
#include "authoring/script_check.hpp"
#include "intro/embedded.hpp"
#include "intro/image_file.hpp"
#include "intro/record.hpp"
#include "project_fixture.hpp"
#include "targets/description.hpp"

namespace {

using testing_project::write;
namespace fs = std::filesystem;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A PSF2 font header and zero glyphs: 256 glyphs of `height` rows.
std::string psf2(int height) {
    // The header is 32 bytes: this magic number and seven 32-bit fields, namely version, header
    // size, flags, glyph count, bytes per glyph, height and width. Glyphs are 8 pixels wide, one
    // byte a row, so the bytes per glyph equal the height.
    std::string s = "\x72\xb5\x4a\x86";
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
    };
    le32(0), le32(32), le32(0), le32(256), le32(std::uint32_t(height)), le32(std::uint32_t(height)),
        le32(8);
    s += std::string(std::size_t(256 * height), '\0');
    return s;
}

// A type 0 MIDI file with a tempo and nothing else.
std::string midi_without_notes() {
    // The lengths are passed explicitly because the data starts with a zero byte, at which a plain
    // C string would end. The tempo event holds 0x07a120 = 500000 microseconds a quarter note, or
    // 120 a minute; the second event ends the track.
    std::string track =
        std::string("\x00\xff\x51\x03\x07\xa1\x20", 7) + std::string("\x00\xff\x2f\x00", 4);
    std::string s = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14) + "MTrk";
    // MIDI stores chunk lengths with the high byte first, the reverse of le32 above. This track is
    // 7 + 4 = 11 bytes, so the length is written as 0, 0, 0, 11.
    for (int i = 3; i >= 0; --i) s += char(track.size() >> (8 * i));
    return s + track;
}

// One way to spoil a project. spoil is given a freshly written, valid project folder and changes
// only what the fault needs; code is the exit code expected of both check and build.
struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    std::string expected;  // standard error of `check -q`, with {D} for the project folder
    int code;
};

// Puts dir in place of each {D}. The search starts again from the front after every replacement,
// so dir must not itself contain "{D}", or the loop would never end.
std::string expand(std::string s, const std::string& dir) {
    for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir);
    return s;
}

void append(const fs::path& file, const std::string& more) {
    write(file, testing_project::read(file) + more);
}

// Built once, on first use. The texts are compared in full, so any change to the wording or the
// columns of a message has to be made here too. Limits are mostly tried one step past the edge:
// 6996 bytes of text and the 5-byte end marker make 7001, one more than the slot holds.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"missing picture file",
         [](const fs::path& d) {
             // Column 8 is the opening quote of the value: findings about a setting point at its
             // value, not at its key.
             write(d / "intro.toml",
                   "[picture]\nfile = \"nope.png\"\n\n[text]\nfile = \"scroll_text.txt\"\n");
         },
         "{D}/intro.toml:2:8: error: \"picture.file\" names \"nope.png\", and there is no such "
         "file ({D}/nope.png)\n{D}: 1 error, 0 warnings\n",
         1},
        {"corrupt PNG",
         [](const fs::path& d) {
             // The 33 bytes are the 8-byte signature and one whole IHDR chunk: length, type, 13
             // bytes of data and a checksum. The data describes a valid 320x200 palette image of 8
             // bits, so the zero checksum is the fault that gets reported. The explicit length
             // keeps the zero bytes in the string.
             write(d / "picture.png",
                   std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x01\x40\x00\x00\x00"
                               "\xc8\x08\x03\x00\x00\x00\x00\x00\x00\x00",
                               33));
         },
         "{D}/picture.png: error: corrupt PNG: IHDR: CRC error\n{D}: 1 error, 0 warnings\n", 1},
        {"text that is not UTF-8",
         [](const fs::path& d) { write(d / "scroll_text.txt", "abc\xff"); },
         "{D}/scroll_text.txt:1:4: error: this is not UTF-8 text (byte 255); save the file as "
         "UTF-8\n{D}: 1 error, 0 warnings\n",
         1},
        {"unmappable character",
         [](const fs::path& d) { write(d / "scroll_text.txt", "Hi\n\xe2\x82\xac"); },
         "{D}/scroll_text.txt:2:1: error: the character U+20AC has no glyph in code page 437, the "
         "intro's character set\n"
         "{D}: 1 error, 0 warnings\n",
         1},
        {"script over 7000 bytes",
         [](const fs::path& d) { write(d / "scroll_text.txt", std::string(6996, 'a')); },
         "{D}/scroll_text.txt:1:6996: error: the text is 6996 bytes; with the end marker \"[END]\" "
         "it must fit the "
         "7000-byte slot, so it may hold at most 6995; this is the first character past it\n{D}: 1 "
         "error, 0 warnings\n",
         1},
        {"missing end marker", [](const fs::path& d) { write(d / "scroll_text.txt", "Hello ["); },
         "{D}/scroll_text.txt:1:7: error: the end marker \"[END]\" is never reached: the form that "
         "opens here reads on "
         "into it, and reading runs past the 7000-byte text slot\n{D}: 1 error, 0 warnings\n",
         1},
        {"unknown command letter",
         [](const fs::path& d) { write(d / "scroll_text.txt", "A[Tz 5]"); },
         "{D}/scroll_text.txt:1:2: warning: unknown command letter 'z' in group T (letters: "
         "fdscigwlrtbmv): the intro "
         "drops \"[T\" and that letter, and shows what follows as text\n{D}: 0 errors, 1 warning\n",
         0},
        {"missing argument", [](const fs::path& d) { write(d / "scroll_text.txt", "[Cs 1]x"); },
         "{D}/scroll_text.txt:1:1: error: [Cs] takes 2 arguments, but gets 1\n{D}: 1 error, 0 "
         "warnings\n",
         1},
        {"five-digit argument",
         [](const fs::path& d) { write(d / "scroll_text.txt", "x[Sw 12345]y"); },
         "{D}/scroll_text.txt:1:6: error: [Sw] argument \"12345\" has 5 characters; an argument "
         "has at most 4\n"
         "{D}: 1 error, 0 warnings\n",
         1},
        {"font number 9", [](const fs::path& d) { write(d / "scroll_text.txt", "[Tf 9]x"); },
         "{D}/scroll_text.txt:1:5: error: [Tf] font 9 is out of range 0..7\n{D}: 1 error, 0 "
         "warnings\n",
         1},
        {"song of 2492 notes",
         [](const fs::path& d) {
             // One note more than the slot holds; each "c " is a single note, with its length
             // taken from the l8 in front.
             write(d / "tune.mml", "t200 l8 " + repeat("c ", 2492));
             append(d / "intro.toml", "\n[song]\nfile = \"tune.mml\"\n");
         },
         "{D}/tune.mml: error: the song has 2492 notes; the song slot holds at most 2491\n{D}: 1 "
         "error, 0 warnings\n",
         1},
        {"song of 2492 notes switched on by the text",
         [](const fs::path& d) {
             write(d / "tune.mml", "t200 l8 " + repeat("c ", 2492));
             append(d / "intro.toml", "\n[song]\nfile = \"tune.mml\"\n");
             // The text now needs the song, yet the report must stay at one error: a song that is
             // too long must not also be reported as an empty one.
             write(d / "scroll_text.txt", "Go[M 1]!");
         },
         "{D}/tune.mml: error: the song has 2492 notes; the song slot holds at most 2491\n{D}: 1 "
         "error, 0 warnings\n",
         1},
        {"music on in the settings with no song",
         [](const fs::path& d) { append(d / "intro.toml", "\n[song]\nmusic_on = true\n"); },
         "{D}/intro.toml:8:12: error: \"song.music_on\" is true, but no song is named "
         "(song.file)\n{D}: 1 error, 0 warnings\n",
         1},
        {"music on in the text with no song",
         [](const fs::path& d) { write(d / "scroll_text.txt", "Go[M 1]!"); },
         "{D}/scroll_text.txt:1:3: error: [M] switches the music on, but the song is empty; name a "
         "song in intro.toml "
         "([song] file)\n{D}: 1 error, 0 warnings\n",
         1},
        {"MML syntax error",
         [](const fs::path& d) {
             // The 'x' is the fourth character of the second line, after "d4 ", which gives the
             // position 2:4.
             write(d / "tune.mml", "t120 c4\nd4 x4\n");
             append(d / "intro.toml", "\n[song]\nfile = \"tune.mml\"\n");
         },
         "{D}/tune.mml:2:4: error: unexpected 'x'\n{D}: 1 error, 0 warnings\n", 1},
        {"MIDI file with no notes",
         [](const fs::path& d) {
             write(d / "tune.mid", midi_without_notes());
             append(d / "intro.toml", "\n[song]\nfile = \"tune.mid\"\n");
         },
         "{D}/tune.mid: error: the MIDI file has no notes\n{D}: 1 error, 0 warnings\n", 1},
        {"drums-only MIDI file switched on in the settings and the text",
         [](const fs::path& d) {
             // Status byte 0x99 is a note-on for channel 10, as the low four bits count channels
             // from 0. The note-off follows 0x30 = 48 ticks later, half of the 96-tick quarter
             // note set in the header.
             std::string track = std::string("\x00\x99\x24\x64\x30\x89\x24\x00", 8) +
                                 std::string("\x00\xff\x2f\x00", 4);
             std::string s =
                 std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14) + "MTrk";
             for (int i = 3; i >= 0; --i) s += char(track.size() >> (8 * i));
             write(d / "drums.mid", s + track);
             // Music is switched on both here and in the settings, but the song left without notes
             // must be reported once, with no further errors about a missing song.
             write(d / "scroll_text.txt", "Go[M 1]!");
             append(d / "intro.toml", "\n[song]\nfile = \"drums.mid\"\nmusic_on = true\n");
         },
         "{D}/drums.mid: error: the MIDI file has 1 note, on channel 10 (percussion), which is "
         "left out; set channel = 10 under [song] to play the drums as pitches\n{D}: 1 error, 0 "
         "warnings\n",
         1},
        {"PSF font higher than 16 rows",
         [](const fs::path& d) {
             // Apart from its height the font is well formed, with 256 glyphs of 8 pixels' width,
             // so the height is the one thing to report.
             write(d / "tall.psf", psf2(18));
             append(d / "intro.toml", "\n[fonts]\nfont4 = \"tall.psf\"\n");
         },
         "{D}/tall.psf: error: the font is 18 rows high; bank fonts are 1 to 16 rows\n{D}: 1 "
         "error, 0 warnings\n",
         1},
        {"unknown intro.toml key",
         [](const fs::path& d) { append(d / "intro.toml", "\n[scroller]\nfnt = 3\n"); },
         "{D}/intro.toml:8:1: error: unknown key \"scroller.fnt\"; did you mean \"font\"? "
         "[scroller] "
         "takes font, speed, "
         "double_height, "
         "glyph_offset, band_y, band_top, band_bottom, bounce, window_left, window_right, masks, "
         "mask_regions, colour_map\n"
         "{D}: 1 error, 0 warnings\n",
         1},
        {"mask regions past the picture and of three numbers",
         [](const fs::path& d) {
             // The first region ends at 300 + 40 = 340, past the width of 320. Each bad region
             // gets its own error at its own opening bracket, in columns 17, 34 and 45, so one bad
             // region does not stop the checking of the next.
             append(d / "intro.toml",
                    "\n[scroller]\nmask_regions = [[300, 0, 40, 5], [1, 2, 3], [0, 0, 0, 5]]\n");
         },
         "{D}/intro.toml:8:17: error: \"scroller.mask_regions\": the region 40x5 at 300,0 reaches "
         "past the 320x200 picture\n"
         "{D}/intro.toml:8:34: error: a region of \"scroller.mask_regions\" is [x, y, width, "
         "height] in picture pixels, four integers\n"
         "{D}/intro.toml:8:45: error: \"scroller.mask_regions\": the region's width and height "
         "must be above 0\n{D}: 3 errors, 0 warnings\n",
         1},
        {"TOML syntax error",
         [](const fs::path& d) { append(d / "intro.toml", "\n[song]\nfile = \"tune.mml\n"); },
         "{D}/intro.toml:8:17: error: missing closing quote (TOML reader: string: unescaped "
         "control characters other than TAB (U+0009) are explicitly prohibited)\n{D}: 1 error, 0 "
         "warnings\n",
         1},
        {"exit line of 65 characters",
         [](const fs::path& d) {
             // The value's first character is in column 14, after `exit_line = "`, so the 65th,
             // the first that does not fit, is in column 14 + 64 = 78.
             append(d / "intro.toml", "exit_line = \"" + std::string(65, 'x') + "\"\n");
         },
         "{D}/intro.toml:6:78: error: \"text.exit_line\" is 65 characters; the exit line holds at "
         "most 64; this is the first character past it\n{D}: 1 error, 0 warnings\n",
         1},
        {"exit line with a character outside code page 437",
         [](const fs::path& d) {
             // The first character, two bytes in UTF-8, is in code page 437 and passes. The second
             // is reported in column 15, not 16, because columns count characters and not bytes.
             append(d / "intro.toml", "exit_line = \"\xc3\xa9\xe2\x82\xac\"\n");
         },
         "{D}/intro.toml:6:15: error: \"text.exit_line\": the character U+20AC has no glyph in "
         "code page 437, the intro's character set\n{D}: 1 error, 0 warnings\n",
         1},
        {"exit line of 64 characters, one of them two bytes in UTF-8",
         [](const fs::path& d) {
             // 1 + 63 = 64 characters but 65 bytes: the limit applies to characters, so this
             // project is valid and its build has to succeed.
             append(d / "intro.toml", "exit_line = \"\xc3\xa9" + std::string(63, 'x') + "\"\n");
         },
         "", 0},
        {"value of the wrong type",
         [](const fs::path& d) { append(d / "intro.toml", "\n[scroller]\nfont = \"3\"\n"); },
         "{D}/intro.toml:8:8: error: \"scroller.font\" must be an integer, not a string\n{D}: 1 "
         "error, 0 warnings\n",
         1},
    };
    return all;
}

// Adds nothing to ProjectDir, which supplies dir, root and run. dir is an entry of root, and build
// outputs are placed beside it, outside the project folder.
class BadInputs : public testing_project::ProjectDir {};

TEST_F(BadInputs, EachFaultHasItsMessageAndExitCodeAndABuildWritesNothing) {
    // Has to be read before the loop, which deletes the project folder at the start of every case.
    const std::string base = testing_project::read(dir / "intro.toml");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Starting from an empty folder keeps files of one case, such as a tune.mml, from reaching
        // the next.
        fs::remove_all(dir);
        fs::create_directories(dir);
        write(dir / "intro.toml", base);
        testing_project::write_indexed_picture(dir / "picture.png");
        write(dir / "scroll_text.txt", "Hello, world!\n");
        c.spoil(dir);

        std::string err;
        EXPECT_EQ(run(testing_project::marquee() + " check -q " + dir.string(), err), c.code);
        EXPECT_EQ(err, expand(c.expected, dir.string()));

        // Both kinds of output are tried: a data set image, and an intro program made from the
        // player.
        for (const char* name : {"out.mqi", "out_intro"}) {
            const fs::path out = root / name;
            // Cases that build successfully leave their output in root, and a later failing case
            // must not find it there.
            fs::remove(out);
            const int code = run(testing_project::marquee() + " build -q " + dir.string() + " -o " +
                                     out.string() + " --player " + testing_project::intro_player(),
                                 err);
            EXPECT_EQ(code, c.code) << name << ": " << err;
            // The output exists exactly when the exit code is 0, so a project that has only
            // warnings is still built.
            EXPECT_EQ(fs::exists(out), c.code == 0) << name;
        }
        // Nothing else is left behind either: no temporary files beside the output.
        for (const auto& e : fs::directory_iterator(root))
            EXPECT_TRUE(e.path() == dir || e.path().filename() == "stderr.txt" ||
                        e.path().filename() == "out.mqi" || e.path().filename() == "out_intro")
                << e.path();
    }
}

TEST_F(BadInputs, AProgramThatIsNotAnIntroPlayerIsRefusedAndNothingIsWritten) {
    write(root / "no_marker", "ELF and no data set");
    const std::string marker(intro::image_marker.begin(), intro::image_marker.end());
    // Even two markers with room for a whole data set between them do not make a player: the file
    // is refused for lacking a description at its end, just like the file without a marker.
    write(root / "twice", marker + std::string(intro::intro_data_size, '\0') + marker);
    struct Case {
        std::string player;
        std::string message;  // what standard error must hold
    };
    const Case cases[] = {
        {(root / "missing").string(), "cannot read the intro program"},
        {(root / "no_marker").string(), "has no program description at its end"},
        {(root / "twice").string(), "has no program description at its end"},
        {"/dev/zero", "is a character device"},  // endless: refused, never read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        const fs::path out = root / "out_intro";
        std::string err;
        EXPECT_EQ(run(testing_project::marquee() + " build -q " + dir.string() + " -o " +
                          out.string() + " --player " + c.player,
                      err),
                  1);
        // The message has to start its complaint with the path as given to --player, so the user
        // can tell which file was refused.
        EXPECT_NE(err.find(c.player + ": "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// A web page is the template with the data set and the project's name put in; a template
// that is missing or is no page template is refused and nothing is written.
TEST_F(BadInputs, AWebPageNeedsAPageTemplate) {
    const std::string page =
        "<title>@MARQUEE_TITLE@</title>@MARQUEE_IMAGE@ @MARQUEE_EXIT_LINE@ @MARQUEE_PROGRAM@";
    // The template is not usable as plain text: describe returns the page together with its
    // program description, and that result is what gets written to page.in. The file no_marks.in
    // skips this step and is therefore refused.
    auto described = targets::describe({page.begin(), page.end()}, targets::ProgramKind::web, "");
    ASSERT_TRUE(described);
    write(root / "page.in", std::string(described->begin(), described->end()));
    write(root / "no_marks.in", "<title>x</title>");
    struct Case {
        std::string output;
        std::string options;
        std::string message;  // what standard error must hold; empty: the page is written
    };
    // A file name ending in .html selects the web page whatever its case, as out.HTML shows;
    // out_page has no such ending and needs --target web.
    const Case cases[] = {
        {"out.HTML", "--template " + (root / "page.in").string(), ""},
        {"out_page", "--target web --template " + (root / "page.in").string(), ""},
        {"out.html", "--template " + (root / "missing").string(),
         (root / "missing").string() + ": cannot read the web page template"},
        {"out.html", "--template " + (root / "no_marks.in").string(),
         (root / "no_marks.in").string() + ": has no program description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " " + c.options);
        const fs::path out = root / c.output;
        // Two cases share the name out.html, so each must start without it for the check that
        // nothing was written to mean anything.
        fs::remove(out);
        std::string err;
        const int code = run(testing_project::marquee() + " build -q " + dir.string() + " -o " +
                                 out.string() + " " + c.options,
                             err);
        if (c.message.empty()) {
            EXPECT_EQ(code, 0) << err;
            const std::string page = testing_project::read(out);
            EXPECT_EQ(page.rfind("<title>" + dir.filename().string() + "</title>", 0), 0) << page;
            // The template contains '@' only in its four marks, so finding none shows that all of
            // them were replaced.
            EXPECT_EQ(page.find('@'), std::string::npos);
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

// Every finding of every file in one run, by file (intro.toml first, then in the order it
// names them), line and column: characters outside the code page do not hide the commands'
// findings, and the note text is read to its end.
TEST_F(BadInputs, OneRunReportsEveryFindingInOrder) {
    write(dir / "intro.toml",
          "[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n"
          "[song]\nfile = \"tune.mml\"\n[fonts]\nfont4 = \"gone.psf\"\n");
    // The two letters after "Gr" take two bytes each but exist in code page 437, so they give no
    // finding and count as one column each. That puts U+20AC in column 6, the bracket in column 8
    // and U+2603 in column 16.
    write(dir / "scroll_text.txt", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac [Q] und \xe2\x98\x83\n");
    // Five faults in one tune: the reader has to carry on after each. Numbers out of range are
    // reported at the number, not at its letter, so the tempo is at 1:2; the dangling '&' is
    // reported where the text ends, at 3:1.
    write(dir / "tune.mml", "t20 c d x4 e\no12 c c3 &\n");
    std::string err;
    EXPECT_EQ(run(testing_project::marquee() + " check -q " + dir.string(), err), 1);
    // The tune's findings come before those of the scroll text, although [text] stands before
    // [song] in intro.toml. The final line adds up all files: one error for the font, five for the
    // tune and two for the text.
    EXPECT_EQ(err, expand("{D}/intro.toml:8:9: error: \"fonts.font4\" names \"gone.psf\", and "
                          "there is no such file ({D}/gone.psf)\n"
                          "{D}/tune.mml:1:2: error: tempo (quarter notes a minute) 20 is out of "
                          "range 32..255\n"
                          "{D}/tune.mml:1:9: error: unexpected 'x'\n"
                          "{D}/tune.mml:2:2: error: octave 12 is out of range 1..9\n"
                          "{D}/tune.mml:2:8: error: note length 3 is not 1, 2, 4, 8, 16, 32 or 64\n"
                          "{D}/tune.mml:3:1: error: the song ends with '&', which needs a note "
                          "after it\n"
                          "{D}/scroll_text.txt:1:6: error: the character U+20AC has no glyph in "
                          "code page 437, the intro's character set\n"
                          "{D}/scroll_text.txt:1:8: warning: unknown group letter 'Q' after "
                          "\"[\": the intro drops the \"[\" and shows the rest as text; write "
                          "\"[[\" for a bracket\n"
                          "{D}/scroll_text.txt:1:16: error: the character U+2603 has no glyph in "
                          "code page 437, the intro's character set\n"
                          "{D}: 8 errors, 1 warning\n",
                          dir.string()));
}

// A file with very many faults shows the first 50 and counts the rest.
TEST_F(BadInputs, ManyFindingsAreCappedAndCounted) {
    write(dir / "scroll_text.txt", repeat("\xe2\x82\xac", 60));
    std::string err;
    EXPECT_EQ(run(testing_project::marquee() + " check -q " + dir.string(), err), 1);
    std::size_t lines = 0;
    for (char c : err) lines += c == '\n';
    // 50 findings, the line that counts the other 10, and the summary, which still gives the full
    // total of 60.
    EXPECT_EQ(lines, 52u) << err;
    EXPECT_NE(err.find("scroll_text.txt:1:50: error"), std::string::npos);
    EXPECT_EQ(err.find("scroll_text.txt:1:51: error"), std::string::npos);
    EXPECT_NE(err.find("... and 10 more findings not shown\n" + dir.string() +
                       ": 60 errors, 0 warnings\n"),
              std::string::npos)
        << err;
}

// `check` of an image or a built intro checks the data set it holds instead of reading TOML.
TEST_F(BadInputs, CheckOfAnImageChecksTheDataSet) {
    const fs::path image = root / "p.mqi";
    std::string err;
    ASSERT_EQ(
        run(testing_project::marquee() + " build -q " + dir.string() + " -o " + image.string(),
            err),
        0)
        << err;
    EXPECT_EQ(run(testing_project::marquee() + " check -q " + image.string(), err), 0);
    EXPECT_EQ(err, "");
    // The player program carries a data set of its own, and that one must pass the check as well.
    EXPECT_EQ(run(testing_project::marquee() + " check -q " + testing_project::intro_player(), err),
              0)
        << err;

    // A data set with a scroll speed the intro does not take and a text command out of range.
    auto data = intro::read_image(image.string());
    ASSERT_TRUE(data.ok());
    data.value()->scroller.scroll_speed = 3;
    const char text[] = "Hi [Cs 16,1]there[END]";
    // The -1 leaves out the literal's terminating zero. Bytes of the slot after the new "[END]"
    // keep their former content.
    std::copy(text, text + sizeof text - 1, data.value()->scroll_text.begin());
    // The ending is in capitals on purpose of the check: it must still be taken for an image and
    // not for a project folder.
    const fs::path bad = root / "bad.MQI";
    ASSERT_TRUE(intro::write_image(bad.string(), *data.value()).ok());
    EXPECT_EQ(run(testing_project::marquee() + " check -q " + bad.string(), err), 1);
    EXPECT_NE(err.find(bad.string() + ": error: scroller.speed is 3; the intro takes 2, 4 or 8\n"),
              std::string::npos)
        << err;
    // Findings in the text of an image carry a line and column too. The argument 16 starts at the
    // eighth character, after "Hi [Cs ", and is one past the last slot, 15.
    EXPECT_NE(
        err.find(bad.string() + " (scroll text):1:8: error: [Cs] slot 16 is out of range 0..15\n"),
        std::string::npos)
        << err;
}

// The base picture's row y uses entry 1 + y % 40 in every column.
TEST_F(BadInputs, MaskRegionsFillTheMaskSlotsWithTheirMostUsedEntries) {
    const std::string base = testing_project::read(dir / "intro.toml");
    struct Case {
        const char* scroller;
        // Slots are filled by falling pixel count, and equal counts by rising entry number. In the
        // first case entries 1 and 2 cover 10 pixels each and entry 3 covers 10 + 5 = 15, which
        // gives 3, 1, 2. In the second, entry 2 is already among the given masks and is not added
        // again.
        std::vector<int> masks;  // no_mask_colour after them
        bool warned;             // the slots do not cover the regions
    };
    const Case cases[] = {
        // Rows 0..2 ten pixels wide, and row 2 again: entry 3 the most used.
        {"mask_regions = [[0, 0, 10, 3], [100, 2, 5, 1]]", {3, 1, 2}, false},
        // The masks given come first; the regions' entries fill the slots after them.
        {"masks = [255, 2]\nmask_regions = [[0, 0, 10, 3]]", {255, 2, 1, 3}, false},
        // Ten rows: ten entries, of which the eight lowest (equal use) fit.
        {"mask_regions = [[0, 0, 4, 10]]", {1, 2, 3, 4, 5, 6, 7, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scroller);
        // Written from base each time, so the [scroller] section of one case is not followed by
        // that of the next.
        write(dir / "intro.toml", base + "\n[scroller]\n" + c.scroller + "\n");
        const authoring::ProjectOutcome p = authoring::load_project(dir.string());
        ASSERT_TRUE(p.ok());
        for (std::size_t i = 0; i < intro::mask_colour_count; ++i)
            EXPECT_EQ(int(p.data->scroller.mask_colours[i]),
                      i < c.masks.size() ? c.masks[i] : int(intro::no_mask_colour))
                << "slot " << i;
        bool warned = false;
        for (const auto& d : p.diagnostics)
            warned |= d.where.message.find("the 8 mask slots keep 80 %") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
    }
}

// What the studio marks in the palette: the entries kept out of the picture (entry 0,
// picture.reserve, [[picture.colours]]) and those the data set starts with for the colour map,
// the running cycle slots and the masks.
TEST_F(BadInputs, PaletteUsesNameTheEntriesTheIntroKeepsAndStartsWith) {
    struct Case {
        const char* cycles;
        // Tells for an entry number whether one of the running slots moves it, worked out by hand
        // rather than by the code under test.
        std::function<bool(int)> cycled;
    };
    const Case cases[] = {
        // A range through 255 and 0; a slot that is off marks nothing.
        {"[[cycle]]\nslot = 0\nfirst = 254\nlast = 1\nmode = \"up\"\n"
         "[[cycle]]\nslot = 1\nfirst = 50\nlast = 70\nmode = \"off\"\n",
         [](int e) { return e >= 254 || e <= 1; }},
        // first = last: every entry but that one moves.
        {"[[cycle]]\nslot = 2\nfirst = 90\nlast = 90\nmode = \"down\"\n",
         [](int e) { return e != 90; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        write(dir / "intro.toml",
              std::string("[picture]\nfile = \"picture.png\"\nreserve = [[200, 203], 210]\n"
                          "[[picture.colours]]\nfirst = 202\nlast = 205\nfrom = [1, 2, 3]\n"
                          "[text]\nfile = \"scroll_text.txt\"\n"
                          "[scroller]\nmasks = [7, 9]\n[scroller.colour_map]\ncolour = 60\n") +
                  c.cycles);
        const authoring::ProjectOutcome p = authoring::load_project(dir.string());
        ASSERT_TRUE(p.ok()) << (p.diagnostics.empty() ? "" : p.diagnostics[0].text());
        const authoring::PaletteUses uses = authoring::palette_uses(*p.data, p.kept_entries);
        for (int e = 0; e < 256; ++e) {
            int want = 0;
            // Entries 202 and 203 are both in the reserved range 200..203 and in the coloured
            // range 202..205; they must be marked as set and not as reserved. Uses of different
            // kinds do combine: entry 0 is reserved and, in the first case, cycled too.
            if (e == 0 || e == 200 || e == 201 || e == 210) want |= authoring::use_reserved;
            if (e >= 202 && e <= 205) want |= authoring::use_set;
            if (e == 60) want |= authoring::use_text;
            if (c.cycled(e)) want |= authoring::use_cycle;
            if (e == 7 || e == 9) want |= authoring::use_mask;
            EXPECT_EQ(int(uses[std::size_t(e)]), want) << "entry " << e;
        }
    }
    // Names are looked up by the position of a use, from 0 to palette_use_count - 1, and not by
    // its flag value.
    EXPECT_STREQ(authoring::palette_use_name(0), "reserved");
    EXPECT_STREQ(authoring::palette_use_name(authoring::palette_use_count - 1), "mask");
}

// The colour commands of the text's first pass add to what the data set starts with (the
// base project: colour 39, the default mask 255, every slot off).
TEST_F(BadInputs, PaletteUsesFollowTheTextsColourCommands) {
    write(dir / "scroll_text.txt",
          "A[Tc 40]B[Ti 2,250]C[Tg 3,1,2,3,4,5,6,7,8]D[Tm 11,300,12,0,256,256,256,256]E"
          "[Pc 77,1,2,3]F[Cc 3,100,102,2,1]G[Cd 3,0]H[Cf 3,98]I[Cc 4,5,6,2,1]J\n");
    const authoring::ProjectOutcome p = authoring::load_project(dir.string());
    ASSERT_TRUE(p.ok()) << (p.diagnostics.empty() ? "" : p.diagnostics[0].text());
    std::vector<scroller::Command> commands;
    // Walks the text and collects its commands, which palette_uses needs below; without them it
    // would mark only what the data set starts with, as in the test before.
    authoring::check_script(*p.data, *p.text, &commands);
    const authoring::PaletteUses uses = authoring::palette_uses(*p.data, p.kept_entries, commands);
    for (int e = 0; e < 256; ++e) {
        int want = 0;
        if (e == 0) want |= authoring::use_reserved | authoring::use_mask;
        if (e == 77) want |= authoring::use_set;
        // 39 as it starts, [Tc 40], [Ti 2,250]: 250..255, 0, 1 (wrapping); [Tg 3, 1..8].
        if (e == 39 || e == 40 || e >= 250 || e <= 8) want |= authoring::use_text;
        // [Tm] names 11, 300, 12, 0 and four times 256. Values above 255 are no palette entries
        // and mark nothing, 0 is handled above, and 255 stays marked because the data set starts
        // with it.
        if (e == 255 || e == 11 || e == 12) want |= authoring::use_mask;
        // Slot 3 set off, switched on (100..102), its first moved to 98; slot 4 stays off.
        if (e >= 98 && e <= 102) want |= authoring::use_cycle;
        EXPECT_EQ(int(uses[std::size_t(e)]), want) << "entry " << e;
    }
}

// The other tests lean on this: only if the unspoiled project gives no output can a report be put
// down to the fault added.
TEST_F(BadInputs, TheBaseProjectIsClean) {
    std::string err;
    EXPECT_EQ(run(testing_project::marquee() + " check -q " + dir.string(), err), 0);
    EXPECT_EQ(err, "");
}

// What a preview watches and the timeline reads: every file intro.toml names, one that is
// missing too, and the scroll text as imported.
TEST_F(BadInputs, TheLoaderNamesTheFilesItReadAndGivesTheText) {
    write(dir / "intro.toml",
          "[picture]\nfile = \"picture.png\"\n[text]\nfile = \"scroll_text.txt\"\n"
          "[song]\nfile = \"tune.mml\"\n[fonts]\nfont4 = \"nowhere.psf\"\n");
    write(dir / "tune.mml", "c d e");
    const authoring::ProjectOutcome p = authoring::load_project(dir.string());
    // This is the loader's own order: settings, fonts, song, picture, text. It does not follow the
    // sections of intro.toml, where the picture comes first.
    const std::vector<std::string> expected = {
        (dir / "intro.toml").string(), (dir / "nowhere.psf").string(), (dir / "tune.mml").string(),
        (dir / "picture.png").string(), (dir / "scroll_text.txt").string()};
    EXPECT_EQ(p.files, expected);
    // The missing font is an error, but the loader must still hand over the text it imported, so
    // the test does not ask for p.ok().
    ASSERT_TRUE(p.text);
    // The imported text has lost the file's final newline and does not include the end marker.
    EXPECT_EQ(std::string(p.text->bytes.begin(), p.text->bytes.end()), "Hello, world!");
    EXPECT_EQ(p.text->file, (dir / "scroll_text.txt").string());

    write(dir / "intro.toml", "[picture\n");  // unreadable: only intro.toml itself
    EXPECT_EQ(authoring::load_project(dir.string()).files,
              std::vector<std::string>{(dir / "intro.toml").string()});
}

}  // namespace
