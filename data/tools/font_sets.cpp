/*
 * Converts console fonts into raw code page 437 glyph tables. font_sets lists the outputs with
 * their sources in order of preference; convert loads the sources of one set, picks a glyph for
 * each code and copies its rows to code * height. A candidate must pass is_own_glyph, which
 * compares it with the rest of its own font, and alternatives supplies other characters to look
 * up. As the glyphs of one table can come from several fonts, same_glyphs compares the finished
 * table once more.
 */
#include "font_sets.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "authoring/cp437.hpp"
#include "authoring/psf.hpp"

namespace tools {
namespace {

bool has_ink(std::span<const std::uint8_t> rows) {
    return std::any_of(rows.begin(), rows.end(), [](std::uint8_t r) { return r != 0; });
}

// These codes are skipped on conversion and in both comparisons, so they stay zero and do not
// count as duplicates.
bool is_blank_code(int code) {
    return code == 0 || code == 32 || code == 255;
}

// `digits` is a minimum width: 10 with two digits gives 0A, and a longer value is not cut.
std::string hex(unsigned v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "%0*X", digits, v);
    return b;
}

// Whether `glyph` of `font` draws `c` and no other character of the code page: fonts list
// one glyph for characters they do not draw apart (double box lines as single ones, the
// pointers as arrows), and such a glyph would show two codes alike.
bool is_own_glyph(const authoring::PsfFont& font, int glyph, char32_t c) {
    const auto rows = font.glyph(glyph);
    if (!has_ink(rows)) return false;
    // Empty if the code page lacks `c`; then no code is exempt from the comparison.
    const auto own = authoring::unicode_to_cp437(c);
    for (int code = 1; code < 255; ++code) {
        if (is_blank_code(code) || (own && code == *own)) continue;
        const auto other = font.find(authoring::cp437_to_unicode(std::uint8_t(code)));
        // Compares the rows, not the glyph numbers, so a shape stored twice in the font is found
        // as well.
        if (other && std::ranges::equal(font.glyph(*other), rows)) return false;
    }
    return true;
}

}  // namespace

// The order counts: convert tries these from left to right, after `c` itself.
std::vector<char32_t> alternatives(char32_t c) {
    switch (c) {
        case 0x25BA:
            return {0x25B6, 0x25B8};  // black right-pointing pointer
        case 0x25C4:
            return {0x25C0, 0x25C2};  // black left-pointing pointer
        case 0x00DF:
            return {0x03B2};  // sharp s, beta
        case 0x03A3:
            return {0x2211};  // capital sigma, n-ary summation
        case 0x00B5:
            return {0x03BC};  // micro, mu
        case 0x03A9:
            return {0x2126};  // capital omega, ohm
        case 0x03B5:
            return {0x2208};  // epsilon, element of
        case 0x03C6:
            return {0x03D5, 0x2205};  // phi
        case 0x2219:
            return {0x22C5};  // bullet operator, dot operator
        case 0x25A0:
            return {0x25AA};  // black square
        default:
            return {};
    }
}

const std::vector<FontSet>& font_sets() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<FontSet> sets = {
        {"rom/vga_8x8.bin",
         8,
         128,
         {"Uni2-VGA8.psf.gz", "FullGreek-VGA8.psf.gz", "Uni1-VGA8.psf.gz"}},
        {"rom/vga_8x14.bin",
         14,
         256,
         {"Uni2-VGA14.psf.gz", "FullGreek-VGA14.psf.gz", "FullCyrSlav-VGA14.psf.gz",
          "Uni1-VGA14.psf.gz", "Uni2-Fixed14.psf.gz"},
         {{"FullGreek-VGA14.psf.gz", 0x207F}}},  // its superscript n is a copyright sign
        {"rom/vga_8x16.bin",
         16,
         256,
         {"Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz", "FullCyrSlav-VGA16.psf.gz",
          "Uni1-VGA16.psf.gz"}},
        {"fonts/bank0_8x14.bin",
         14,
         256,
         {"Uni2-Terminus14.psf.gz", "FullGreek-Terminus14.psf.gz", "Vietnamese-Terminus14.psf.gz",
          "FullCyrAsia-Terminus14.psf.gz"}},
    };
    return sets;
}

authoring::Result<Converted> convert(const FontSet& set, const std::string& fonts_dir) {
    struct Source {
        std::string name;
        authoring::PsfFont font;
    };
    std::vector<Source> fonts;
    for (const auto& name : set.sources) {
        auto font = authoring::read_psf(fonts_dir + "/" + name);
        if (!font) return font.error();
        // The rows are copied at a stride of set.height, so a taller glyph would run into the next
        // code's rows.
        if (font->height != set.height)
            return authoring::Error{fonts_dir + "/" + name, 0, 0,
                                    "glyphs are " + std::to_string(font->height) +
                                        " rows high; this set needs " + std::to_string(set.height)};
        fonts.push_back({name, std::move(*font)});
    }

    Converted out;
    out.taken.assign(fonts.size(), 0);
    // Zeroed, so a code that is skipped or not found is blank without further work.
    out.bytes.assign(std::size_t(set.codes) * set.height, 0);
    for (int code = 0; code < set.codes; ++code) {
        if (is_blank_code(code)) continue;
        const char32_t c = authoring::cp437_to_unicode(std::uint8_t(code));
        std::vector<char32_t> wanted = {c};
        for (char32_t alt : alternatives(c)) wanted.push_back(alt);

        // The set's first font that has the character itself wins; a stand-in only if none has.
        const authoring::PsfFont* from = nullptr;
        std::optional<int> glyph;
        for (char32_t w : wanted) {
            for (const auto& source : fonts) {
                if (std::find(set.skip.begin(), set.skip.end(), std::pair{source.name, w}) !=
                    set.skip.end())
                    continue;
                glyph = source.font.find(w);
                if (glyph && is_own_glyph(source.font, *glyph, c)) {
                    from = &source.font;
                    // The index comes from the address, so `source` must stay a reference into
                    // `fonts`.
                    ++out.taken[std::size_t(&source - fonts.data())];
                    break;
                }
            }
            if (from) break;
        }
        if (!from) {
            out.notes.push_back(set.output + ": code " + hex(unsigned(code), 2) + " (U+" +
                                hex(unsigned(c), 4) +
                                ") has a glyph of its own in none of the source fonts; left blank");
            continue;
        }
        auto rows = from->glyph(*glyph);
        // With 16 rows a glyph, code 65 starts at byte 1040.
        std::copy(rows.begin(), rows.end(), out.bytes.begin() + std::ptrdiff_t(code) * set.height);
    }
    // is_own_glyph looks within one font; this finds equal glyphs taken from different ones. Two
    // codes left blank are reported as a pair too.
    for (const auto& [a, b] : same_glyphs(out.bytes, set.height))
        out.notes.push_back(set.output + ": codes " + hex(unsigned(a), 2) + " and " +
                            hex(unsigned(b), 2) + " draw the same glyph");
    return out;
}

// `height` must not be zero. Bytes after the last whole glyph are ignored.
std::vector<std::pair<int, int>> same_glyphs(std::span<const std::uint8_t> bytes, int height) {
    std::vector<std::pair<int, int>> pairs;
    const int codes = int(bytes.size()) / height;
    auto rows = [&](int code) { return bytes.subspan(std::size_t(code) * height, height); };
    for (int a = 0; a < codes; ++a) {
        if (is_blank_code(a)) continue;
        for (int b = a + 1; b < codes; ++b)
            if (!is_blank_code(b) && std::ranges::equal(rows(a), rows(b))) pairs.push_back({a, b});
    }
    return pairs;
}

}  // namespace tools
