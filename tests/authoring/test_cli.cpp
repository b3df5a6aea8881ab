// The marquee command line as people expect it: usage for no command or an unknown one, a
// version, "did you mean", -q on every command that makes something, and output kinds that
// follow the extension in any case.
#include <gtest/gtest.h>

#include <algorithm>

#include "authoring/suggest.hpp"
#include "intro/image_file.hpp"
#include "project_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using testing_project::marquee;

// Runs the built marquee binary through the shell on the fresh project of ProjectDir. The tests
// judge it from outside, by its exit code and what it wrote to each stream.
class CommandLine : public testing_project::ProjectDir {
  protected:
    // What one run left behind. The code is -1 when the shell did not end by exiting, so it cannot
    // be mistaken for an exit code of the program.
    struct Ran {
        int code;
        std::string out, err;
    };
    // The arguments go to the shell as they stand: it splits them at spaces, and quotes in a
    // test's string work as in a terminal. Both streams are caught in files in root, beside the
    // project folder and not in it, so a run leaves the project as the test made it. The next run
    // overwrites these files, which is why their contents are copied into the result.
    Ran run_both(const std::string& args) const {
        const auto out_file = root / "stdout.txt", err_file = root / "stderr.txt";
        const int status = std::system(
            (marquee() + " " + args + " >" + out_file.string() + " 2>" + err_file.string())
                .c_str());
        // std::system gives a wait status, not the exit code itself, so the code has to be taken
        // out with the macros.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_project::read(out_file),
                testing_project::read(err_file)};
    }
};

TEST_F(CommandLine, NoCommandOrAnUnknownOneGivesTheUsageAndExit2) {
    struct Case {
        const char* args;
        int code;
        const char* in_err;  // a line standard error must hold; "" for none
        bool usage_on_stdout;
    };
    // The text for "frobnicate" ends in a line break straight after the quoted name, which proves
    // that no suggestion follows when nothing is near. "chek x" shows that further arguments do
    // not stop the suggestion.
    const Case cases[] = {
        {"", 2, "Usage: marquee", false},
        {"rendr", 2, "marquee: no command \"rendr\"; did you mean render?", false},
        {"chek x", 2, "did you mean check?", false},
        {"frobnicate", 2, "marquee: no command \"frobnicate\"\n", false},
        {"help", 0, "", true},
        {"help bild", 2, "no command \"bild\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran r = run_both(c.args);
        EXPECT_EQ(r.code, c.code);
        // Help that was asked for belongs on standard output, while the usage after a mistake
        // belongs on standard error. The checks below look at whichever stream the case calls for.
        const std::string& usage = c.usage_on_stdout ? r.out : r.err;
        EXPECT_NE(usage.find("Usage: marquee"), std::string::npos) << usage;
        // The line break and two spaces before the name pin it to an entry of the command list;
        // the word elsewhere in the usage would not count.
        for (const char* command : {"render", "play", "check", "build", "new"})
            EXPECT_NE(usage.find(std::string("\n  ") + command), std::string::npos) << command;
        // Searching for "" succeeds at position 0, so this line says nothing for the plain help
        // case. The check after it covers that case by wanting standard error empty.
        EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
        if (c.usage_on_stdout) {
            EXPECT_EQ(r.err, "");
        }
    }
    const Ran sub = run_both("help build");
    EXPECT_EQ(sub.code, 0);
    EXPECT_NE(sub.out.find("Usage: marquee build"), std::string::npos) << sub.out;
}

TEST_F(CommandLine, VersionIsPrinted) {
    const Ran r = run_both("--version");
    EXPECT_EQ(r.code, 0);
    // The macro has to be a string literal, as it is joined to its neighbours at compile time. The
    // whole output is compared, so an extra line would fail.
    EXPECT_EQ(r.out, "marquee " MARQUEE_VERSION "\n");
}

TEST_F(CommandLine, QuietCommandsPrintNothingOnSuccess) {
    for (const std::string& args : {"check -q " + dir.string(),
                                    "build -q " + dir.string() + " -o " + (root / "a.mqi").string(),
                                    "render -q --seconds 0.5 " + dir.string()}) {
        SCOPED_TRACE(args);
        const Ran r = run_both(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    // The same render without -q does print its summary, so the silence above comes from the flag
    // and not from a command that has nothing to say.
    const Ran loud = run_both("render --seconds 0.5 " + dir.string());
    EXPECT_NE(loud.out.find("virtual time: 0.5"), std::string::npos) << loud.out;
}

TEST_F(CommandLine, AnImageExtensionInAnyCaseMakesAnImage) {
    for (const char* name : {"x.mqi", "X.MQI", "y.Mqi"}) {
        SCOPED_TRACE(name);
        const fs::path out = root / name;
        const Ran r = run_both("build -q " + dir.string() + " -o " + out.string());
        ASSERT_EQ(r.code, 0) << r.err;
        // Exit code 0 would also come from writing another kind of output under this name. Reading
        // the file back as an image shows which kind was chosen.
        EXPECT_TRUE(intro::read_image(out.string()).ok()) << "not written as an image";
    }
}

TEST_F(CommandLine, NearMissesInIntroTomlGetDidYouMean) {
    // Three slips in one file: a wrong value, a wrong key and a wrong table. One run must report
    // them all, so check may not stop at the first.
    testing_project::write(dir / "intro.toml",
                           "[picture]\nfile = \"picture.png\"\nfit = \"crap\"\n\n[text]\nfiel = "
                           "\"scroll_text.txt\"\n[scroler]\n");
    // Exit code 1 means the project is at fault; a faulty command line gives 2 in the other tests.
    // Errors still appear under -q.
    const Ran r = run_both("check -q " + dir.string());
    EXPECT_EQ(r.code, 1);
    const std::string toml = (dir / "intro.toml").string();
    // The place is line and column. A bad value is marked where the value starts, column 7 after
    // "fit = ", and an unknown key where the key starts, column 1.
    EXPECT_NE(r.err.find(toml + ":3:7: error: \"picture.fit\" is \"crap\"; did you mean "
                                "\"crop\"? use"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(toml + ":6:1: error: unknown key \"text.fiel\"; did you mean \"file\"?"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("unknown key \"scroler\"; did you mean \"scroller\"?"), std::string::npos)
        << r.err;
}

// The example projects in the source tree, which `new --from` takes from a marquee in its
// build folder: every folder of examples/ with an intro.toml.
std::vector<std::string> example_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(MARQUEE_SOURCE_DIR) / "examples"))
        if (fs::exists(e.path() / "intro.toml")) names.push_back(e.path().filename().string());
    // A directory is walked in no set order. The sorted names are later joined and compared with
    // the list the program prints, so the order matters.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CommandLine, NewListsTheExamplesAndItsUsageNamesThem) {
    const auto names = example_names();
    // With few or no examples found, the loop below would pass without testing much.
    ASSERT_GE(names.size(), 8u);
    const Ran list = run_both("new --list");
    EXPECT_EQ(list.code, 0) << list.err;
    const Ran help = run_both("new --help");
    EXPECT_EQ(help.code, 0);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The line break put in front lets the first line match the same pattern as the others.
        // The space after the name keeps a name from matching the start of a longer one.
        EXPECT_NE(("\n" + list.out).find("\n" + name + " "), std::string::npos) << list.out;
        EXPECT_NE(help.out.find(name), std::string::npos) << help.out;
    }
    // The README's first line describes each one.
    EXPECT_NE(list.out.find("a shop's advert"), std::string::npos) << list.out;
}

TEST_F(CommandLine, NewFromAnUnknownExampleNamesTheExamplesAndWritesNothing) {
    struct Case {
        const char* args;
        const char* in_err;
    };
    // A path or an empty name is refused like any unknown name. The quotes in the last case are
    // for the shell, which then passes an empty argument instead of none.
    const Case cases[] = {
        {"--from nosuch", "--from nosuch: no such example; the examples are: "},
        {"--from shpo", "--from shpo: no such example (did you mean shop?)"},
        {"--from ../shop", "no such example"},
        {"--from ''", "no such example"},
    };
    std::string all;
    for (const std::string& name : example_names()) all += (all.empty() ? "" : ", ") + name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path made = root / "made";
        const Ran r = run_both("new " + made.string() + " " + c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
        // The full list must follow in each case, also after a "did you mean", in sorted order and
        // with nothing behind the last name.
        EXPECT_NE(r.err.find("the examples are: " + all + "\n"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(made));
        EXPECT_EQ(r.out, "");
    }
    // A folder with --list, or no folder at all, is a usage error too.
    EXPECT_EQ(run_both("new " + (root / "x").string() + " --list").code, 2);
    const Ran none = run_both("new");
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("give the folder to make"), std::string::npos) << none.err;
    // Looks back at the call with both a folder and --list, which must fail before it makes the
    // folder.
    EXPECT_FALSE(fs::exists(root / "x"));
}

TEST_F(CommandLine, NewFromAnExampleRefusesAFolderWithFiles) {
    // The fixture's project already holds three files. The command line itself is right, so the
    // code is 1 and not 2.
    const Ran r = run_both("new " + dir.string() + " --from shop");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the folder is not empty; nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "README.md"));
}

// check --palette lists a region's entries, most used first (equals by entry), and gives them
// in the forms the masks take; the listed [Tm] passes check itself. The base picture's row y
// uses entry 1 + y % 40.
TEST_F(CommandLine, CheckListsTheEntriesOfARegionAsMasks) {
    // The region is x, y, width, height. Rows 38 to 41 use entries 39, 40, 1 and 2, each for 3 of
    // the 12 pixels, so all tie at 25 % and are listed by entry. Entry 1 holds the bytes 4, 251,
    // 2, which are 1, 62, 0 at 6 bits. The list was asked for, so -q does not hide it.
    const Ran r = run_both("check -q " + dir.string() + " --palette 0,38,3,4");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "\npalette entries in 3x4 at 0,38 (12 pixels): 4, most used first\n"
              "  1: 3 pixels, 25.0 %, colour 1,62,0 (of 63)\n"
              "  2: 3 pixels, 25.0 %, colour 2,61,1 (of 63)\n"
              "  39: 3 pixels, 25.0 %, colour 39,24,20 (of 63)\n"
              "  40: 3 pixels, 25.0 %, colour 40,23,20 (of 63)\n"
              "masks = [1, 2, 39, 40]   # under [scroller]: all of the region\n"
              "[Tm 1,2,39,40,256,256,256,256]   # the same in the text\n");
    // Rows 0..9, but row 0 twice as wide in the sum: more entries than the 8 slots.
    const Ran wide = run_both("check -q " + dir.string() + " --palette 0,0,2,10");
    // Rows 0 to 9 use entries 1 to 10 with 2 of the 20 pixels each. The tie keeps the lowest
    // eight, which cover 16 of 20 pixels, or 80 %.
    EXPECT_NE(wide.out.find("masks = [1, 2, 3, 4, 5, 6, 7, 8]   # under [scroller]: the 8 most "
                            "used, 80.0 % of the region\n"),
              std::string::npos)
        << wide.out;
    // This is the [Tm] line expected above, copied by hand; change both together.
    testing_project::write(dir / "scroll_text.txt", "Hi [Tm 1,2,39,40,256,256,256,256]there\n");
    EXPECT_EQ(run_both("check -q " + dir.string()).code, 0);
    // In turn: too few numbers, no numbers, a width of zero, a region starting on the last pixel
    // and reaching one column past the right edge, and too many numbers.
    for (const char* bad : {"1,2,3", "a,b,c,d", "0,0,0,5", "319,199,2,1", "1,2,3,4,5"}) {
        const Ran b = run_both("check -q " + dir.string() + " --palette " + bad);
        EXPECT_EQ(b.code, 2) << bad;
        EXPECT_EQ(b.out, "") << bad;
        EXPECT_NE(b.err.find("--palette"), std::string::npos) << b.err;
    }
}

TEST(NearestName, OneCloseNameOrNone) {
    const std::vector<std::string_view> known = {"render", "play", "check", "build", "new"};
    struct Case {
        const char* word;
        const char* expected;  // "" for none
    };
    // Case does not count as a difference, so "RENDER" finds "render". The exact word gives none,
    // as there is nothing to correct. "renderer" is two letters off and still near enough, while
    // "bu" is not.
    const Case cases[] = {
        {"rendr", "render"}, {"RENDER", "render"}, {"render", ""}, {"biuld", "build"},
        {"plya", "play"},    {"nwe", "new"},       {"xyz", ""},    {"renderer", "render"},
        {"chuck", "check"},  {"bu", ""},  // too far for a short word
    };
    for (const Case& c : cases) {
        const auto near = authoring::nearest_name(c.word, known);
        EXPECT_EQ(near.value_or(""), c.expected) << c.word;
    }
    const std::vector<std::string_view> twins = {"font1", "font2"};
    EXPECT_FALSE(authoring::nearest_name("font3", twins)) << "two equally near: no guess";
}

}  // namespace
