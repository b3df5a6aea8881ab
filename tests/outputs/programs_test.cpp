// What a built intro is made of, tried from the outside: the data set found where the
// program's description places it, and programs and page templates that are not what they
// claim refused by every command that takes one, with the reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

using test_support::run_marquee;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

const fs::path programs = fs::path(MARQUEE_BINARY_DIR) / "app";

class Programs : public ::testing::Test {
  protected:
    fs::path dir = fs::temp_directory_path() /
                   ("marquee-programs-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path project = dir / "proj";

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const auto made = run_marquee("new " + project.string());
        ASSERT_EQ(made.code, 0) << made.out;
    }
    void TearDown() override { fs::remove_all(dir); }
};

// The data set marker is only bytes once the program is described: a scroll text that holds
// it builds for every target and reads back.
TEST_F(Programs, AScrollTextHoldingTheMarkerBuildsForEveryTarget) {
    write_file(project / "scroll_text.txt",
               "MQ-DATASET-v1##\u2302 twice: MQ-DATASET-v1##\u2302 [E]\n");
    const auto checked = run_marquee("check -q " + project.string());
    ASSERT_EQ(checked.code, 0) << checked.out;
    std::vector<std::string> outputs = {"intro_native", "INTRO.EXE", "x.mqi"};
    if (fs::exists(programs / "marquee_web.html")) outputs.push_back("page.html");
    for (const std::string& name : outputs) {
        SCOPED_TRACE(name);
        const fs::path out = dir / name;
        const auto built = run_marquee("build -q " + project.string() + " -o " + out.string());
        EXPECT_EQ(built.code, 0) << built.out;
        if (name == "page.html") continue;
        const auto rendered = run_marquee("render " + out.string() + " --seconds 0.2");
        EXPECT_EQ(rendered.code, 0) << rendered.out;
        // And a built program serves as the player of another build.
        if (name != "x.mqi") {
            const fs::path again = dir / ("again_" + name);
            const auto rebuilt = run_marquee("build -q " + project.string() + " -o " +
                                             again.string() + " --player " + out.string());
            EXPECT_EQ(rebuilt.code, 0) << rebuilt.out;
            EXPECT_EQ(read_file(again), read_file(out));
        }
    }
}

struct Spoiled {
    std::string name;
    std::string bytes;
    std::string message;  // what every command must say
    std::string output;   // what `build` is asked to write
};

std::string set_word(std::string bytes, std::size_t at, unsigned value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
    return bytes;
}

TEST_F(Programs, ProgramsThatAreNotWhatTheyClaimAreRefusedByEveryCommand) {
    const std::string dos = read_file(programs / "dosintro.exe");
    const std::string native = read_file(programs / "intro");
    ASSERT_GT(dos.size(), 4096u);
    const std::string marker = "MQ-DATASET-v1##\x7F";
    ASSERT_NE(dos.find(marker), std::string::npos);
    std::string code = dos;
    for (std::size_t i = 64; i < 64 + 512; ++i) code[i] = '\xCC';
    std::string native_code = native;
    native_code[4096] = char(native_code[4096] ^ 0x55);
    // The packed data set behind the marker: its size, its CRC-32, the packed stream.
    const std::size_t packed_at = dos.find(marker) + 16;
    std::string damaged = dos;
    damaged[dos.size() - 52 - 300] = char(damaged[dos.size() - 52 - 300] ^ 0x5A);
    std::string lying = dos;
    lying[packed_at] = char(lying[packed_at] + 1);
    // The packed code and data: the near store (its offset in the MZ header's bytes 28..31),
    // its packed size, the stream, all under the checksum.
    const std::size_t near_at =
        std::size_t(std::uint8_t(dos[28])) | std::size_t(std::uint8_t(dos[29])) << 8;
    ASSERT_LT(near_at + 4 + 100, dos.find(marker));
    std::string code_stream = dos;
    code_stream[near_at + 4 + 100] = char(code_stream[near_at + 4 + 100] ^ 0x5A);
    std::string code_size = dos;
    code_size[near_at] = char(code_size[near_at] + 1);
    const unsigned pages = unsigned(std::uint8_t(dos[4])) | unsigned(std::uint8_t(dos[5])) << 8;
    // The bytes of the last page, changed to another count of 7..506.
    const unsigned last = unsigned(std::uint8_t(dos[2])) | unsigned(std::uint8_t(dos[3])) << 8;
    const std::vector<Spoiled> cases = {
        {"mz", "XY" + dos.substr(2), "its MZ signature is missing", "X.EXE"},
        {"code", code, "its program part does not match its checksum", "X.EXE"},
        {"code_stream", code_stream, "its program part does not match its checksum", "X.EXE"},
        {"code_size", code_size, "its program part does not match its checksum", "X.EXE"},
        {"pages", set_word(dos, 4, pages + 3), "its MZ header gives a program of", "X.EXE"},
        {"last", set_word(dos, 2, last % 500 + 7), "its MZ header gives a program of", "X.EXE"},
        {"header", set_word(dos, 8, 0x7000), "its MZ header gives a header of", "X.EXE"},
        {"marker_and_data", marker + std::string(102665, '\0'), "has no program description",
         "X.EXE"},
        {"packed_damaged", damaged, "its packed data set", "X.EXE"},
        {"packed_size", lying, "its packed data set gives", "X.EXE"},
        {"alloc", set_word(dos, 10, 1), "its MZ header asks for 1 to", "X.EXE"},
        {"cut", dos.substr(0, dos.size() - 100), "has no program description", "X.EXE"},
        {"joined", dos + "more", "has no program description", "X.EXE"},
        {"native_code", native_code, "its program part does not match its checksum", "x"},
        {"no_elf",
         "\x7F"
         "ELG" +
             native.substr(4),
         "its ELF header is missing", "x"},
        {"native_for_dos", native, "is a native intro program; this build needs a DOS", "X.EXE"},
        {"dos_for_native", dos, "is a DOS intro program; this build needs a native", "x"},
    };
    for (const Spoiled& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path player = dir / c.name;
        write_file(player, c.bytes);
        const fs::path out = dir / c.output;
        const auto built = run_marquee("build -q " + project.string() + " -o " + out.string() +
                                       " --player " + player.string());
        if (c.name.rfind("packed_", 0) == 0) {
            // Only its data set is damaged, which the build replaces: the player serves.
            EXPECT_EQ(built.code, 0) << built.out;
            EXPECT_EQ(run_marquee("check -q " + out.string()).code, 0);
            fs::remove(out);
        } else {
            EXPECT_EQ(built.code, 1) << built.out;
            EXPECT_NE(built.out.find(player.string() + ": " + c.message), std::string::npos)
                << built.out;
            EXPECT_FALSE(fs::exists(out));
        }
        if (c.name.find("_for_") != std::string::npos) continue;  // good programs to read
        for (const std::string command : {"check ", "render --seconds 0.1 "}) {
            const auto read = run_marquee(command + player.string());
            EXPECT_NE(read.code, 0) << command << read.out;
            EXPECT_NE(read.out.find(player.string() + ": " + c.message), std::string::npos)
                << command << read.out;
        }
    }
}

TEST_F(Programs, TemplatesThatAreNotWhatTheyClaimAreRefused) {
    const fs::path good = programs / "marquee_web.html";
    if (!fs::exists(good)) GTEST_SKIP() << "no web page template (emscripten is not installed)";
    const std::string page_template = read_file(good);
    std::string changed = page_template;
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x20);
    const std::vector<Spoiled> cases = {
        {"cut.html", page_template.substr(0, 20000), "has no program description", ""},
        {"marks.html", "@MARQUEE_IMAGE@@MARQUEE_TITLE@", "has no program description", ""},
        {"changed.html", changed, "its program part does not match its checksum", ""},
        {"program.html", read_file(programs / "dosintro.exe"),
         "is a DOS intro program, not a web page template", ""},
    };
    for (const Spoiled& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path spoiled = dir / c.name;
        write_file(spoiled, c.bytes);
        const fs::path out = dir / "page.html";
        const auto built = run_marquee("build -q " + project.string() + " -o " + out.string() +
                                       " --template " + spoiled.string());
        EXPECT_EQ(built.code, 1) << built.out;
        EXPECT_NE(built.out.find(spoiled.string() + ": " + c.message), std::string::npos)
            << built.out;
        EXPECT_FALSE(fs::exists(out));
    }
    // The good template makes a page that ends where the template's description begins.
    const fs::path out = dir / "page.html";
    ASSERT_EQ(run_marquee("build -q " + project.string() + " -o " + out.string()).code, 0);
    const std::string page = read_file(out);
    EXPECT_EQ(page.find("MQPROG"), std::string::npos);
    EXPECT_EQ(page.find("@MARQUEE_"), std::string::npos);
    // (the template's last 8 bytes before its description of 52)
    EXPECT_EQ(page.substr(page.size() - 8), page_template.substr(page_template.size() - 60, 8));
}

// The output's kind follows its name as the README says; the project folder itself is no name
// for an intro, and `build` says what to give instead.
TEST_F(Programs, TheOutputNameDecidesTheKindAndTheProjectFolderIsNoName) {
    const bool web = fs::exists(programs / "marquee_web.html");
    const struct {
        std::string output;
        int code;
        std::string says;    // in the output of `build`
        std::string begins;  // how the written file begins; empty when nothing is written
    } cases[] = {
        {".EXE", 0, "warning: " + (dir / ".EXE").string() + ": a hidden name", "MZ"},
        {".mqi", 0, "a hidden name", "MQINTRO1"},
        {"x.Mqi", 0, "", "MQINTRO1"},
        {"x.html.", 1, "the name ends with a dot", ""},
        {"proj", 1,
         (dir / "proj").string() + ": is the project folder itself; give the intro a "
                                   "name of its own, such as -o proj-linux",
         ""},
        {".html", web ? 0 : 1, web ? "a hidden name" : "cannot read the web page template",
         web ? "<!" : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const fs::path out = dir / c.output;
        const bool existed = fs::exists(out);
        const auto built = run_marquee("build -q " + project.string() + " -o " + out.string());
        EXPECT_EQ(built.code, c.code) << built.out;
        EXPECT_NE(built.out.find(c.says), std::string::npos) << built.out;
        if (c.begins.empty()) {
            EXPECT_EQ(fs::exists(out), existed);
        } else {
            EXPECT_EQ(read_file(out).substr(0, c.begins.size()), c.begins);
        }
    }
    // `new` suggests a name that works.
    const auto made = run_marquee("new " + (dir / "other").string());
    ASSERT_EQ(made.code, 0) << made.out;
    EXPECT_NE(made.out.find("-o other-linux"), std::string::npos) << made.out;
}

}  // namespace
