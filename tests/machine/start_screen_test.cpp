// The start screen names the program that runs: its DOS name and size, in the listing's
// columns, and the command that starts it.
#include <gtest/gtest.h>

#include <string>

#include "machine/virtual/pc.hpp"

namespace {

std::string row(const vpc::Pc& pc, int r) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(pc.vga().text_cells[std::size_t(r * 80 + c) * 2]);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(StartScreen, ListsAndStartsTheProgramByItsNameAndSize) {
    struct Case {
        vpc::StartProgram program;
        const char *listing, *total, *prompt;
    };
    const Case cases[] = {
        {{},
         "INTRO    EXE      131,072  12-20-26  10:44p",
         "        2 file(s)      132,276 bytes",
         "C:\\INTRO>intro"},
        {{"MY-INTRO.EXE", 98304},
         "MY-INTRO EXE       98,304  12-20-26  10:44p",
         "        2 file(s)       99,508 bytes",
         "C:\\INTRO>my-intro"},
        {{"A.EXE", 7},
         "A        EXE            7  12-20-26  10:44p",
         "        2 file(s)        1,211 bytes",
         "C:\\INTRO>a"},
    };
    vpc::Host host;
    for (const Case& c : cases) {
        vpc::Pc pc(host);
        pc.show_start_program(c.program);
        EXPECT_EQ(row(pc, 9), c.listing);
        EXPECT_EQ(row(pc, 10), "README   TXT        1,204  12-20-26  10:44p");
        EXPECT_EQ(row(pc, 11), c.total);
        EXPECT_EQ(row(pc, 13), c.prompt);
        EXPECT_EQ(row(pc, 14), "");  // a longer name leaves nothing of the one before
    }
    // The default is what a PC shows without being told.
    vpc::Pc plain(host), told(host);
    told.show_start_program({});
    EXPECT_EQ(plain.vga().text_cells, told.vga().text_cells);
}

TEST(StartScreen, AFileNameBecomesTheDosNameThatListsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"intro", "INTRO.EXE"},
        {"my-intro", "MY-INTRO.EXE"},
        {"my_intro.html", "MY_INTRO.EXE"},
        {"DEMO.EXE", "DEMO.EXE"},
        {"averylongname", "AVERYLON.EXE"},
        {"a b+c", "A_B_C.EXE"},
        {".hidden", "INTRO.EXE"},
        {"", "INTRO.EXE"},
        {"caf\xc3\xa9", "CAF__.EXE"},
    };
    for (const auto& [file, dos] : cases) EXPECT_EQ(vpc::dos_file_name(file), dos) << file;
}

}  // namespace
