// The kind of output that a name of `marquee build -o` asks for (app/output_name.hpp).
#include "app/output_name.hpp"

#include <gtest/gtest.h>

namespace {

using app::OutputKind;

// Only the ending of the part after the last slash decides, so "x.html.bak" and ".html/x" are both
// native while "d/.HTM" is web.
TEST(OutputName, TheKindComesFromTheLastPartInAnyCase) {
    const struct {
        const char* name;
        OutputKind kind;
        // True where the last part starts with a dot; such a name still gets its kind without an
        // error, but with a warning.
        bool hidden;
    } cases[] = {
        {"x.html", OutputKind::web, false},        {"X.HTM", OutputKind::web, false},
        {"dir/intro.Htm", OutputKind::web, false}, {".html", OutputKind::web, true},
        {"d/.HTM", OutputKind::web, true},         {".exe", OutputKind::dos, true},
        {"A.Exe", OutputKind::dos, false},         {".mqi", OutputKind::image, true},
        {"x.MQI", OutputKind::image, false},       {"x", OutputKind::native, false},
        {"x.html.bak", OutputKind::native, false}, {"x.xhtml", OutputKind::native, false},
        {".html/x", OutputKind::native, false},    {"my_intro-linux", OutputKind::native, false},
        {".intro", OutputKind::native, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const app::OutputName n = app::output_name(c.name);
        EXPECT_TRUE(n.error.empty()) << n.error;
        EXPECT_EQ(n.kind, c.kind);
        // Checked both ways: a warning for "x.html" fails just as a missing one for ".html" does.
        EXPECT_EQ(!n.warning.empty(), c.hidden) << n.warning;
    }
}

TEST(OutputName, ANameEndingWithADotIsRefused) {
    for (const char* name : {"x.html.", "x.", "dir/.", "a.exe."}) {
        SCOPED_TRACE(name);
        const bool refused = !app::output_name(name).error.empty();
        // The std::string makes this compare characters; two plain char pointers would compare
        // addresses.
        EXPECT_EQ(refused, std::string(name) != "dir/.");  // "." is a folder, refused on opening
    }
}

}  // namespace
