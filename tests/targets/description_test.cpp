// The description of programs and page templates (targets/description.hpp): made once, then
// everything that lies about the file refused with what is wrong; the builders going by it.
#include "targets/description.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "intro/exit_line.hpp"
#include "machine/program_layout.hpp"
#include "targets/program.hpp"
#include "targets/web_page.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using machine::description_size;

// A small native program: an ELF magic, code, the marker and a data set, the exit line.
constexpr std::size_t fake_image_at = 300 + 16, fake_line_at = fake_image_at + 102665 + 40;
// The data set starts at 316, right behind the marker placed at 300, and its 102665 bytes end at
// 102981. After 40 filler bytes the exit line starts at 103021, and 20 more filler bytes keep it
// off the end of the file.
Bytes fake_native() {
    Bytes b(fake_line_at + intro::exit_line_size + 20, 0x90);
    // The literal is split because a hex escape takes in every hex digit that follows it: joined
    // up, the E of ELF would become part of the escape.
    std::memcpy(b.data(),
                "\x7F"
                "ELF",
                4);
    std::memcpy(b.data() + 300, machine::image_marker.data(), machine::image_marker.size());
    for (std::size_t i = 0; i < intro::intro_data_size; ++i)
        b[fake_image_at + i] = std::uint8_t(i * 13);
    std::memcpy(b.data() + fake_line_at, intro::scrambled_exit_line.data(), intro::exit_line_size);
    return b;
}

// A failure is recorded by the EXPECT and gives back an empty vector, so the calling test runs on.
Bytes described(Bytes file, machine::ProgramKind kind) {
    auto d = targets::describe(std::move(file), kind, "f");
    EXPECT_TRUE(d) << d.error().text();
    return d ? *d : Bytes{};
}

// The description is the last description_size bytes of the file, which must be at least that
// long. Copying it out with memcpy means that its place in the file needs no alignment.
machine::ProgramDescription description_of(const Bytes& file) {
    machine::ProgramDescription d;
    std::memcpy(&d, file.data() + file.size() - description_size, description_size);
    return d;
}

// Overwrites the description at the file's end. With fix_checksum the altered description goes in
// first, so the checksum is taken of a file that already holds it, and a second write then stores
// the description with that checksum. Without it, the checksum in d is stored as it stands.
void set_description(Bytes& file, const machine::ProgramDescription& d, bool fix_checksum) {
    std::memcpy(file.data() + file.size() - description_size, &d, description_size);
    if (!fix_checksum) return;
    machine::ProgramDescription fixed = d;
    fixed.checksum = targets::program_checksum(file, d);
    std::memcpy(file.data() + file.size() - description_size, &fixed, description_size);
}

TEST(Description, ABuiltProgramReadsAndPatchesWhereItsDescriptionSays) {
    const Bytes file = described(fake_native(), machine::ProgramKind::native);
    auto d = targets::read_description(file, "f", targets::Expect::program);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(std::uint32_t(d->image_offset), fake_image_at);
    EXPECT_EQ(std::uint32_t(d->exit_line_offset), fake_line_at);
    // Describing again replaces the description rather than adding one.
    EXPECT_EQ(described(file, machine::ProgramKind::native), file);

    // A patched program keeps its size and a true description, and holds the new data set
    // even where that data set holds the marker, and the new exit line at its place.
    Bytes patched = file;
    // With the marker inside the scroll text, the patched file holds it twice, at 300 and within
    // the data set. A reader that searched for the marker would be in doubt; one that goes by the
    // stored offset is not.
    intro::IntroData data{};
    std::memcpy(data.scroll_text.data(), machine::image_marker.data(),
                machine::image_marker.size());
    intro::ExitLine line;
    line.fill(0x5A);
    ASSERT_TRUE(targets::patch_program(patched, data, line, "f"));
    EXPECT_EQ(patched.size(), file.size());
    auto back = targets::read_program(patched, "f");
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(std::memcmp(back.value().get(), &data, sizeof data), 0);
    // The exit line is checked twice: here at the place the fixture gave it, and below through the
    // offset in the patched file's own description.
    EXPECT_EQ(Bytes(patched.begin() + fake_line_at, patched.begin() + fake_line_at + 64),
              Bytes(64, 0x5A));
    auto patched_d = targets::read_description(patched, "f", targets::Expect::program);
    ASSERT_TRUE(patched_d) << patched_d.error().text();
    EXPECT_EQ(targets::stored_exit_line_of(patched, *patched_d), line);
}

TEST(Description, MakingOneNeedsEachPartExactlyOnce) {
    Bytes twice = fake_native();
    std::memcpy(twice.data() + 100, machine::image_marker.data(), machine::image_marker.size());
    Bytes no_line = fake_native();
    // The byte 30 from the end is byte 54 of the 64-byte exit line, as 20 filler bytes follow the
    // line. One changed bit is enough for the line not to be found.
    no_line[no_line.size() - 30] ^= 1;
    const std::string page = "<p>@MARQUEE_TITLE@</p>@MARQUEE_EXIT_LINE@";
    const std::string no_line_page = "<p>@MARQUEE_TITLE@</p>@MARQUEE_IMAGE@";
    const std::string no_program_page = "<p>@MARQUEE_TITLE@</p>@MARQUEE_IMAGE@@MARQUEE_EXIT_LINE@";
    // The first page lacks both the image and the program mark, the second both the exit line and
    // the program mark. The message has to name the one given here, and is only searched for that
    // text, not compared whole.
    const struct {
        Bytes file;
        machine::ProgramKind kind;
        const char* message;
    } cases[] = {
        {twice, machine::ProgramKind::dos, "holds the data set marker 2 times"},
        {no_line, machine::ProgramKind::native, "holds the scrambled exit line 0 times"},
        {Bytes(page.begin(), page.end()), machine::ProgramKind::web, "@MARQUEE_IMAGE@ 0 times"},
        {Bytes(no_line_page.begin(), no_line_page.end()), machine::ProgramKind::web,
         "@MARQUEE_EXIT_LINE@ 0 times"},
        {Bytes(no_program_page.begin(), no_program_page.end()), machine::ProgramKind::web,
         "@MARQUEE_PROGRAM@ 0 times"},
    };
    for (const auto& c : cases) {
        auto d = targets::describe(c.file, c.kind, "f");
        ASSERT_FALSE(d) << c.message;
        EXPECT_NE(d.error().message.find(c.message), std::string::npos) << d.error().message;
    }
}

TEST(Description, ADescriptionThatLiesIsRefusedWithWhatIsWrong) {
    const Bytes good = described(fake_native(), machine::ProgramKind::native);
    using D = machine::ProgramDescription;
    // Each lie changes one field of a true description. The offset 0xFFFFFF00 plus the 102665
    // bytes of the data set would wrap in 32 bits to 102409, which lies inside the file, so a
    // bounds check on a wrapped sum would let it pass. The overlap puts the exit line at 321, five
    // bytes into the data set.
    const struct {
        const char* name;
        void (*lie)(D&);
        const char* message;
    } cases[] = {
        {"older version", [](D& d) { d.version = 1; }, "is version 1"},
        {"kind", [](D& d) { d.kind = machine::ProgramKind(9); }, "unknown kind 9"},
        {"web", [](D& d) { d.kind = machine::ProgramKind::web; }, "is a web page template"},
        {"size", [](D& d) { d.file_size = 12; }, "a file of 12 bytes"},
        {"outside", [](D& d) { d.image_offset = 0xFFFFFF00u; }, "data set outside the file"},
        {"line_size", [](D& d) { d.exit_line_size = 63; }, "parts of the wrong sizes"},
        {"program in a program", [](D& d) { d.program_size = 17; }, "parts of the wrong sizes"},
        {"overlap", [](D& d) { d.exit_line_offset = d.image_offset + 5; },
         "the data set and the exit line overlap"},
        {"checksum", [](D& d) { d.checksum = d.checksum + 1; }, "does not match its checksum"},
    };
    // Every case starts from a fresh copy of the good file, so one lie cannot hide behind another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        D d = description_of(file);
        c.lie(d);
        // A lie with its checksum made to fit is caught by the checks before the checksum.
        set_description(file, d, std::string(c.name) != "checksum");
        auto read = targets::read_description(file, "f", targets::Expect::program);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(c.message), std::string::npos) << read.error().message;
    }
}

TEST(Description, ThePageIsFilledAtTheMarksAndEndsBeforeTheDescription) {
    const std::string text =
        "<title>@MARQUEE_TITLE@</title><script>@MARQUEE_IMAGE@</script><p>@MARQUEE_EXIT_LINE@"
        "<i>@MARQUEE_PROGRAM@</i>";
    const Bytes page_template =
        described(Bytes(text.begin(), text.end()), machine::ProgramKind::web);
    // Built from iterators, the string keeps NUL bytes that the binary description at its end may
    // hold.
    const std::string t(page_template.begin(), page_template.end());
    // A title that holds a mark is only a title.
    intro::ExitLine line;
    line.fill(0xFB);  // base64 "+/v7", 21 times, then "+w=="
    // The mark in the title must come out as text while the template's own image mark becomes
    // AQID, the base64 of 1, 2, 3. The ampersand is escaped.
    auto page = targets::make_web_page(t, {1, 2, 3}, line, "@MARQUEE_IMAGE@ & co", "a.html", "t");
    ASSERT_TRUE(page) << page.error().text();
    std::string line64;
    for (int i = 0; i < 21; ++i) line64 += "+/v7";
    // "A.EXE", 7 NULs, then the page's 182 bytes: B6h 0 0 0.
    EXPECT_EQ(*page, "<title>@MARQUEE_IMAGE@ &amp; co</title><script>AQID</script><p>" + line64 +
                         "+w==<i>QS5FWEUAAAAAAAAAtgAAAA==</i>");
    // With one byte gone, the last description_size bytes no longer line up with the description,
    // so the template has to be refused.
    auto cut = targets::make_web_page(t.substr(0, t.size() - 1), {}, line, "x", "x.html", "t");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().text(),
              "t: has no program description at its end: not a web page "
              "template made by marquee, or cut short");
}

// The page lists itself on its start screen: its file name in 8.3 form and its own size, which
// the record's one width keeps true whatever the title, the data set and the name make it.
TEST(Description, ThePageListsItsOwnNameAndSize) {
    const std::string text =
        "<title>@MARQUEE_TITLE@</title>@MARQUEE_IMAGE@ @MARQUEE_EXIT_LINE@ "
        "<p>@MARQUEE_PROGRAM@</p>";
    const Bytes described_template =
        described(Bytes(text.begin(), text.end()), machine::ProgramKind::web);
    const std::string t(described_template.begin(), described_template.end());
    // The names cover a stem of exactly 8 characters, one cut to 8 with its spaces turned into
    // underscores, an empty stem that becomes INTRO, and one that ends at its first dot. The image
    // of 70000 bytes makes 93336 base64 characters, so the page size needs a third byte.
    const struct {
        const char* file;
        const char* listed;
        std::string title;
        std::size_t image;
    } cases[] = {
        {"my-intro.html", "MY-INTRO.EXE", "x", 3},
        {"a much longer name.html", "A_MUCH_L.EXE", std::string(300, '&'), 70000},
        {".html", "INTRO.EXE", "", 0},
        {"ab.c.d", "AB.EXE", "<>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto page = targets::make_web_page(t, Bytes(c.image, 7), intro::scrambled_exit_line,
                                           c.title, c.file, "t");
        ASSERT_TRUE(page) << page.error().text();
        // The first paragraph tag is the template's own: the title's angle brackets are escaped,
        // and base64 has none.
        const std::size_t at = page->find("<p>") + 3;
        // The record is 12 bytes of name, filled up with NULs, and the page size in 4 bytes,
        // lowest first. A name such as MY-INTRO.EXE fills all 12 and has no NUL after it. The 16
        // bytes always make 24 base64 characters, so writing the size in does not change the size.
        Bytes record(16, 0);
        std::memcpy(record.data(), c.listed, std::strlen(c.listed));
        for (int i = 0; i < 4; ++i) record[12 + i] = std::uint8_t(page->size() >> (8 * i));
        EXPECT_EQ(page->substr(at, page->find("</p>", at) - at), targets::base64(record));
    }
}

}  // namespace
