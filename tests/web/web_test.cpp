// The web host's parts that run on the host: its keys, the picture as canvas bytes and the
// page that `marquee build -o NAME.html` writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/web_page.hpp"
#include "frontends/bios_keys.hpp"
#include "frontends/picture.hpp"
#include "frontends/web/web_keys.hpp"
#include "targets/description.hpp"

namespace {

using frontends::web::bios_key_for;

// The expected value is computed, not written out. Each case gives the scan code and extended flag
// that a browser code should map to, frontends::bios_key turns them into a key word, and
// bios_key_for must return the same word for the code string. This checks the mapping from code to
// key, not the BIOS words themselves.
TEST(WebKeys, CodesAreThePcKeysAtTheirPositions) {
    struct Case {
        const char* code;
        unsigned modifiers;
        std::uint8_t scan;
        bool extended;
    };
    using namespace frontends::web;
    // Some keys share a scan code and differ only in the extended flag: Enter and NumpadEnter are
    // both 0x1C, ArrowUp and Numpad8 both 0x48, Slash and NumpadDivide both 0x35. A mapping that
    // dropped the flag would confuse them.
    const Case cases[] = {
        {"KeyA", 0, 0x1E, false},
        {"KeyA", shift_bit, 0x1E, false},
        {"KeyA", caps_lock_bit, 0x1E, false},
        {"KeyZ", ctrl_bit, 0x2C, false},
        {"Digit1", 0, 0x02, false},
        {"Digit0", shift_bit, 0x0B, false},
        {"Enter", 0, 0x1C, false},
        {"NumpadEnter", 0, 0x1C, true},
        {"Space", 0, 0x39, false},
        {"Escape", 0, 0x01, false},
        {"F1", 0, 0x3B, false},
        {"F12", alt_bit, 0x58, false},
        {"ArrowUp", 0, 0x48, true},
        {"Numpad8", num_lock_bit, 0x48, false},
        {"Numpad8", 0, 0x48, false},
        {"Delete", 0, 0x53, true},
        {"NumpadDivide", 0, 0x35, true},
        {"Slash", shift_bit, 0x35, false},
        {"Backquote", 0, 0x29, false},
        {"IntlBackslash", 0, 0x56, false},
    };
    for (const Case& c : cases) {
        frontends::KeyModifiers m;
        m.shift = (c.modifiers & shift_bit) != 0;
        m.ctrl = (c.modifiers & ctrl_bit) != 0;
        m.alt = (c.modifiers & alt_bit) != 0;
        m.caps_lock = (c.modifiers & caps_lock_bit) != 0;
        m.num_lock = (c.modifiers & num_lock_bit) != 0;
        const std::uint16_t expected = frontends::bios_key(c.scan, c.extended, m);
        // Zero is the result for a key that is not delivered, so without this check two zeros
        // would pass the comparison below.
        EXPECT_NE(expected, 0) << c.code;
        EXPECT_EQ(bios_key_for(c.code, c.modifiers), expected) << c.code << " " << c.modifiers;
    }
}

TEST(WebKeys, KeysThatDosDoesNotDeliver) {
    // Besides modifier, lock and system keys, the list holds an empty code and "keya", which
    // differs from the accepted "KeyA" only in case, so codes must match exactly.
    for (const char* code : {"ShiftLeft", "ShiftRight", "ControlLeft", "AltRight", "CapsLock",
                             "NumLock", "MetaLeft", "ContextMenu", "AudioVolumeUp", "", "keya"}) {
        EXPECT_EQ(bios_key_for(code, 0), 0) << code;
    }
}

TEST(WebPicture, CanvasBytesAreRedGreenBlueAlpha) {
    // Three components per entry, each 0 to 63, so entry n starts at byte 3 * n.
    std::array<std::uint8_t, 768> dac{};
    dac[3 * 7] = 63;      // entry 7: red
    dac[3 * 7 + 1] = 32;  // some green
    dac[3 * 7 + 2] = 1;   // a little blue
    std::vector<std::uint8_t> pixels(320 * 200, 0);
    // Only pixel 5 uses entry 7; the others stay on entry 0, which is black.
    pixels[5] = 7;
    vpc::Frame f;
    f.kind = vpc::Frame::Kind::graphics;
    f.mode = vpc::VideoMode::graphics;
    f.dac = dac.data();
    f.pixels = pixels.data();
    frontends::Picture canvas(frontends::Picture::Layout::rgba_bytes);
    frontends::Picture window;
    ASSERT_TRUE(canvas.update(f, false));
    ASSERT_TRUE(window.update(f, false));
    std::uint8_t bytes[4];
    // Copying the bytes out checks their order in memory, which is what a canvas takes, rather
    // than the value of the word.
    std::memcpy(bytes, &canvas.pixels[5], 4);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 130);  // 32 * 255 / 63, rounded
    // 1 * 255 / 63 is 4.05, which rounds to 4.
    EXPECT_EQ(bytes[2], 4);
    EXPECT_EQ(bytes[3], 255);
    // The default layout holds the same colour as a word with alpha on top, then red 0xFF, green
    // 0x82 (130) and blue 0x04.
    EXPECT_EQ(window.pixels[5], 0xFFFF8204u);
    EXPECT_EQ(canvas.pixels[0], 0xFF000000u);
}

// A data set with every byte set from a pattern, so that any byte out of place shows.
std::unique_ptr<intro::IntroData> patterned() {
    auto data = std::make_unique<intro::IntroData>();
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.get());
    // The values run 0, 2, 4, 7, 9, 11, 14 and wrap at 256, so neighbouring bytes always differ.
    for (std::size_t i = 0; i < intro::intro_data_size; ++i) bytes[i] = std::uint8_t(i * 7 / 3);
    return data;
}

// Collects six bits per digit and emits a byte whenever eight are waiting, stopping at the
// padding. "TWE=" has digits 19, 22 and 4: after the second, 12 bits are waiting and 77 goes out,
// leaving 4; after the third, 10 are waiting and 97 goes out.
std::vector<std::uint8_t> from_base64(const std::string& s) {
    std::vector<std::uint8_t> out;
    std::uint32_t v = 0;
    int bits = 0;
    for (const char c : s) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == '=' || !at) break;
        v = v << 6 | std::uint32_t(at - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast drops the bits above the low eight, which were already emitted.
            out.push_back(std::uint8_t(v >> bits));
        }
    }
    return out;
}

TEST(WebPage, CarriesTheDataSetTheExitLineAndTheTitle) {
    const std::string text =
        "<title>@MARQUEE_TITLE@</title><script id=\"image\">@MARQUEE_IMAGE@</script>"
        "<script id=\"exit-line\">@MARQUEE_EXIT_LINE@</script>"
        "<script id=\"program\">@MARQUEE_PROGRAM@</script>";
    // The template goes through targets::describe as a web program first, and the page is made
    // from the bytes that returns.
    auto described = targets::describe({text.begin(), text.end()}, targets::ProgramKind::web, "");
    ASSERT_TRUE(described);
    const std::string page_template(described->begin(), described->end());
    const auto data = patterned();
    intro::ExitLine line;
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = std::uint8_t(i * 7);
    auto page = app::make_web_page(page_template, *data, line, "Tom & \"Jerry\" <3", "tom.html");
    ASSERT_TRUE(page) << page.error().text();
    const std::string& html = page.value();
    EXPECT_NE(html.find("<title>Tom &amp; &quot;Jerry&quot; &lt;3</title>"), std::string::npos);
    // 8 is the length of the searched text, so start is the first base64 character.
    const std::size_t start = html.find("\"image\">") + 8;
    const std::size_t end = html.find("</script>", start);
    const std::vector<std::uint8_t> packed = from_base64(html.substr(start, end - start));
    // One byte of room beyond the data set lets a stream that is one byte too long unpack and then
    // fail the length check.
    std::vector<std::uint8_t> back(intro::intro_data_size + 1);
    // Holds the buffer's capacity going in and the unpacked size coming out.
    uLongf length = uLongf(back.size());
    ASSERT_EQ(uncompress(back.data(), &length, packed.data(), uLong(packed.size())), Z_OK);
    ASSERT_EQ(length, intro::intro_data_size);
    EXPECT_EQ(std::memcmp(back.data(), data.get(), intro::intro_data_size), 0);
    const std::size_t line_at = html.find("\"exit-line\">") + 12;
    const std::vector<std::uint8_t> carried =
        from_base64(html.substr(line_at, html.find("</script>", line_at) - line_at));
    // The exit line is carried as plain base64, without the zlib packing that the image has.
    EXPECT_EQ(carried, std::vector<std::uint8_t>(line.begin(), line.end()));
}

TEST(WebPage, RefusesWhatIsNotATemplate) {
    const auto data = patterned();
    // In turn: an empty template, one without the image mark, one without the title mark, one with
    // the title mark twice and one with the image mark twice.
    for (const char* t : {"", "<title>@MARQUEE_TITLE@</title>", "@MARQUEE_IMAGE@",
                          "@MARQUEE_IMAGE@ @MARQUEE_TITLE@ @MARQUEE_TITLE@",
                          "@MARQUEE_IMAGE@ @MARQUEE_IMAGE@ @MARQUEE_TITLE@"}) {
        auto page = app::make_web_page(t, *data, intro::scrambled_exit_line, "x", "x.html");
        EXPECT_FALSE(page) << t;
    }
}

}  // namespace
