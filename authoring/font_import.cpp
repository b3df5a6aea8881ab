/*
 * Turns a font file into a bank font of 256 glyphs, one byte a row, with glyph `code` starting at
 * `code * height`. The file's name picks the reader. Fonts keyed by Unicode go through one shared
 * step that asks for each code's character and copies the rows found; the other readers keep the
 * file's own order. BDF text is first gathered into a map of glyphs and placed into cells
 * afterwards, since placing needs the font's whole box. Refusals come back as errors that carry
 * the file's name.
 */
#include "authoring/font_import.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "authoring/cp437.hpp"
#include "authoring/png.hpp"
#include "authoring/psf.hpp"
#include "authoring/text_import.hpp"

namespace authoring {
namespace {

constexpr int max_height = 16;

// Just `s` is lowered, so "FONT.PSF" matches ".psf"; `tail` has to be given in lower case.
bool ends_with(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    std::string end = s.substr(s.size() - tail.size());
    for (auto& c : end) c = char(std::tolower(std::uint8_t(c)));
    return end == tail;
}

Error height_error(const std::string& file, int h) {
    return Error{file, 0, 0,
                 "the font is " + std::to_string(h) + " rows high; bank fonts are 1 to 16 rows"};
}

// Places glyphs found by Unicode character at their code page 437 codes.
template <class Find>
BankFont by_unicode(int height, Find find) {
    // `find` returns the rows for a character, or null. The rows are copied before the next call,
    // so it may reuse one buffer, but they must be exactly `height` bytes: a longer run would
    // spill into the next glyph. At height 16, code 65 fills bytes 1040 to 1055.
    BankFont f;
    f.height = height;
    f.bytes.assign(std::size_t(256) * std::size_t(height), 0);
    for (int code = 0; code < 256; ++code) {
        const char32_t u = cp437_to_unicode(std::uint8_t(code));
        const std::vector<std::uint8_t>* rows = find(u);
        // Code 0 and the two blank codes never need a glyph.
        if (!rows) {
            if (code != 0 && code != 32 && code != 255) ++f.missing;
            continue;
        }
        std::copy(rows->begin(), rows->end(), f.bytes.begin() + std::ptrdiff_t(code * height));
    }
    return f;
}

Result<BankFont> from_psf(const std::string& path, const files::Source& source) {
    auto psf = read_psf(path, source);
    if (!psf) return psf.error();
    const PsfFont& p = psf.value();
    if (p.height < 1 || p.height > max_height) return height_error(path, p.height);
    // Without a Unicode table the glyph number is taken as the code. A font of 512 glyphs gives
    // its first 256; one of 128 leaves 128 codes blank and counted as missing.
    if (p.unicode.empty()) {
        BankFont f;
        f.height = p.height;
        f.bytes.assign(std::size_t(256) * std::size_t(p.height), 0);
        const int n = std::min(256, p.glyph_count);
        std::copy(p.bitmaps.begin(), p.bitmaps.begin() + std::ptrdiff_t(n * p.height),
                  f.bytes.begin());
        f.missing = 256 - n;
        return f;
    }
    // Declared outside the lambda because the lambda returns its address.
    std::vector<std::uint8_t> rows;
    return by_unicode(p.height, [&](char32_t u) -> const std::vector<std::uint8_t>* {
        auto g = p.find(u);
        if (!g) return nullptr;
        auto span = p.glyph(*g);
        rows.assign(span.begin(), span.end());
        return &rows;
    });
}

Result<BankFont> from_sheet(const std::string& path, const files::Source& source) {
    auto read = read_png(path, source);
    if (!read) return read.error();
    const Image& im = read.value();
    // The sheet is 16 cells across and 16 down, so the cell height is the image height over 16:
    // 128x256 gives 16 rows, 128x128 gives 8.
    if (im.width != 128 || im.height % 16 != 0 || im.height < 16) {
        return Error{path, 0, 0,
                     "a glyph sheet is 16 x 16 cells of 8 pixels wide and 1 to 16 rows high: 128 "
                     "pixels wide and 16 to 256 high in steps of 16, not " +
                         std::to_string(im.width) + "x" + std::to_string(im.height)};
    }
    const int h = im.height / 16;
    if (h > max_height) return height_error(path, h);
    // A pixel's colour as one number, indexed or RGB alike.
    auto colour = [&](int x, int y) -> std::uint32_t {
        const std::size_t i = std::size_t(y) * std::size_t(im.width) + std::size_t(x);
        if (im.indexed) return im.pixels[i];
        return std::uint32_t(im.rgb[i * 3]) << 16 | std::uint32_t(im.rgb[i * 3 + 1]) << 8 |
               im.rgb[i * 3 + 2];
    };
    // The most common colour is the background; any other pixel is ink.
    // (Of colours equally common, the lowest number.)
    std::vector<std::uint32_t> sorted;
    sorted.reserve(std::size_t(im.width) * std::size_t(im.height));
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) sorted.push_back(colour(x, y));
    std::sort(sorted.begin(), sorted.end());
    std::uint32_t background = sorted.front();
    // Equal colours are neighbours after sorting, so each run's length is that colour's count. The
    // strict comparison keeps the earlier, lower number on a tie.
    std::size_t best = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        if (j - i > best) best = j - i, background = sorted[i];
        i = j;
    }
    BankFont f;
    f.height = h;
    f.bytes.assign(std::size_t(256) * std::size_t(h), 0);
    for (int code = 0; code < 256; ++code) {
        // The low four bits of the code give the column and the high four the row: code 65 at
        // height 16 is column 1, row 4, so its cell starts at x 8, y 64.
        const int cx = (code % 16) * 8, cy = (code / 16) * h;
        for (int r = 0; r < h; ++r) {
            // The leftmost pixel goes to bit 7: ink in columns 0 and 7 alone gives 0x81.
            std::uint8_t row = 0;
            for (int c = 0; c < 8; ++c)
                if (colour(cx + c, cy + r) != background) row |= std::uint8_t(0x80 >> c);
            f.bytes[std::size_t(code * h + r)] = row;
        }
    }
    return f;
}

Result<BankFont> from_raw(const std::string& path, const files::Source& source) {
    auto bytes = read_file_bytes(path, source);
    if (!bytes) return bytes.error();
    const std::size_t n = bytes->size();
    // The height follows from the size alone: 3584 bytes make 14 rows. Empty files are refused
    // here too, as 0 is also a multiple of 256.
    if (n == 0 || n % 256 != 0 || n / 256 > max_height) {
        return Error{path, 0, 0,
                     "not a font this tool reads: use .psf, .bdf or a .png glyph sheet, or a raw "
                     "file of 256 glyphs of 1 to 16 rows (256 to 4096 bytes, a multiple of 256); "
                     "this one has " +
                         std::to_string(n) + " bytes"};
    }
    BankFont f;
    f.height = int(n / 256);
    f.bytes = std::move(bytes.value());
    return f;
}

}  // namespace

std::string BankFont::summary() const {
    std::string s = "8x" + std::to_string(height);
    // A 16-row font that lacks three codes reads "8x16, 3 codes without a glyph (left blank)".
    if (missing) s += ", " + std::to_string(missing) + " codes without a glyph (left blank)";
    if (left_aligned) s += ", a proportional font: its glyphs placed left-aligned in 8-pixel cells";
    return s;
}

// Reads line by line in two states, inside a bitmap or outside it. Keywords it does not handle are
// passed over, and a glyph still open at the end of the text is not stored.
Result<BankFont> parse_bdf(std::string_view text, const std::string& file) {
    std::istringstream in{std::string(text)};
    std::string line;
    int line_no = 0;
    // Holds `line_no` by reference, so each error names the line being read at that moment.
    auto fail = [&](const std::string& m) { return Error{file, line_no, 0, m}; };
    long long fbw = 0, fbh = 0, fbx = 0, fby = 0;
    bool have_box = false;
    std::string registry;
    // A glyph as the file gives it: its box and its hex rows.
    struct Raw {
        long long bw = 0, bh = 0, bx = 0, by = 0;
        std::vector<std::string> rows;
    };
    std::map<long, Raw> glyphs;  // by encoding; the first of an encoding wins
    // -1 means no usable encoding; such a glyph is read through but not stored.
    long encoding = -1;
    Raw raw;
    bool in_bitmap = false;
    // Box numbers beyond a million pixels place a glyph nowhere near the 8 x 16 cell; held
    // there, the cell arithmetic below cannot overflow whatever numbers the file gives.
    auto hold = [](long long& v) { v = std::clamp<long long>(v, -1000000, 1000000); };
    while (std::getline(in, line)) {
        ++line_no;
        // Files with CRLF line ends leave a carriage return on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        if (line_no == 1 && key != "STARTFONT") return fail("not a BDF font (no STARTFONT)");
        if (in_bitmap) {
            // This test has to come before the hex check, since ENDCHAR is not a hex row.
            if (key == "ENDCHAR") {
                in_bitmap = false;
                if (encoding >= 0 && !glyphs.count(encoding)) glyphs[encoding] = raw;
                continue;
            }
            // Checked before the row is added, so the rows kept never outnumber the glyph's
            // height; fewer are accepted and leave the rest blank.
            if (std::ssize(raw.rows) >= raw.bh)
                return fail("more bitmap rows than the glyph's BBX says");
            for (const char d : key)
                if (!std::isxdigit(std::uint8_t(d))) return fail("bad bitmap row \"" + key + "\"");
            // 64 hex digits of 4 pixels each make the 256 pixels.
            raw.rows.push_back(key.substr(0, 64));  // pixels past 256 never land in a cell
            continue;
        }
        if (key == "FONTBOUNDINGBOX") {
            if (!(ls >> fbw >> fbh >> fbx >> fby)) return fail("bad FONTBOUNDINGBOX");
            for (long long* v : {&fbw, &fbh, &fbx, &fby}) hold(*v);
            if (fbw < 1)
                return fail("bad FONTBOUNDINGBOX: the font is " + std::to_string(fbw) +
                            " pixels wide");
            if (fbh < 1 || fbh > max_height) {
                Error e = height_error(file, int(std::clamp<long long>(fbh, -999999, 999999)));
                e.line = line_no;
                return e;
            }
            have_box = true;
        } else if (key == "CHARSET_REGISTRY") {
            ls >> registry;
            // The value is quoted in the file: "iso10646" with its quotes becomes ISO10646, the
            // form compared below.
            registry.erase(std::remove(registry.begin(), registry.end(), '"'), registry.end());
            for (auto& c : registry) c = char(std::toupper(std::uint8_t(c)));
        } else if (key == "STARTCHAR") {
            // Reset so that a glyph without an ENCODING line is not filed under the previous
            // glyph's code.
            encoding = -1;
        } else if (key == "ENCODING") {
            ls >> encoding;
        } else if (key == "BBX") {
            if (!(ls >> raw.bw >> raw.bh >> raw.bx >> raw.by) || raw.bw < 0 || raw.bh < 0)
                return fail("bad BBX");
            for (long long* v : {&raw.bw, &raw.bh, &raw.bx, &raw.by}) hold(*v);
        } else if (key == "BITMAP") {
            // The font's box has to be known first, because the rows are later placed relative to
            // it.
            if (!have_box) return fail("BITMAP before FONTBOUNDINGBOX");
            in_bitmap = true;
            raw.rows.clear();
        }
    }
    if (!have_box) return Error{file, 0, 0, "not a BDF font (no FONTBOUNDINGBOX)"};
    if (glyphs.empty()) return Error{file, 0, 0, "the font has no glyphs"};

    // A font whose box is wider than the 8-pixel cell is proportional (or too wide): its glyphs
    // go left-aligned into the cells, each at its own left bearing, if they fit.
    const bool left_aligned = fbw > 8;
    // Draws one glyph into a cleared cell of `fbh` rows, clipping what falls outside. The result
    // tells whether the glyph fits in width and is false only for left-aligned fonts. Otherwise
    // the glyph is shifted by its offset from the font box's left edge.
    auto place = [&](const Raw& g, std::vector<std::uint8_t>& cell) {
        cell.assign(std::size_t(fbh), 0);
        const long long left = left_aligned ? std::max<long long>(g.bx, 0) : g.bx - fbx;
        for (std::size_t r = 0; r < g.rows.size(); ++r) {
            // Both tops are measured from the baseline. A font box 16 high at -4 has its top at
            // 12; a glyph 10 high at 0 has its top at 10, so its first row lands on row 2.
            const long long y = (fby + fbh) - (g.by + g.bh) + (long long)r;  // 0 at the top
            if (y < 0 || y >= fbh) continue;
            const std::string& hex = g.rows[r];
            for (int x = 0; x < 8; ++x) {
                const long long i = x - left;
                // Skips the padding bits past the glyph's width, and pixels that a short hex row
                // does not give.
                if (i < 0 || i >= g.bw || i >= 4 * (long long)hex.size()) continue;
                // Each digit holds four pixels, the leftmost in its 8 bit. In "3C", pixel 2 is in
                // the digit 3 (binary 0011), where 8 >> 2 = 2 is set. The rows were checked to be
                // hex, so `stoi` does not throw here.
                const int digit = std::stoi(std::string(1, hex[std::size_t(i / 4)]), nullptr, 16);
                if (digit & (8 >> (i % 4))) cell[std::size_t(y)] |= std::uint8_t(0x80 >> x);
            }
        }
        return !left_aligned || left + g.bw <= 8;
    };

    // A font that names no registry is taken as Unicode.
    const bool unicode = registry.empty() || registry == "ISO10646" || registry == "ISO8859";
    auto encoding_of = [&](int code) {
        // Code 128 shows Ç, so a Unicode font is asked for 199 (U+00C7), any other for 128 itself.
        return unicode ? long(cp437_to_unicode(std::uint8_t(code))) : long(code);
    };
    if (left_aligned) {
        // Every glyph the code page takes must fit the cell; name the widest ones otherwise.
        long long widest = 0;
        std::string wide;
        int wide_count = 0;
        std::vector<std::uint8_t> cell;
        for (int code = 0; code < 256; ++code) {
            auto it = glyphs.find(encoding_of(code));
            // Codes without a glyph are passed over here; they are counted as missing later.
            // `cell` is scratch space, as just the answer on fit matters in this pass.
            if (it == glyphs.end() || place(it->second, cell)) continue;
            const Raw& g = it->second;
            // A bearing of 1 and a width of 9 need 10 pixels; a negative bearing counts as 0, as
            // it does in `place`. The message lists the first five codes at most.
            widest = std::max(widest, std::max<long long>(g.bx, 0) + g.bw);
            if (++wide_count <= 5) wide += (wide.empty() ? "" : ", ") + std::to_string(code);
        }
        if (wide_count > 0)
            return Error{file, 0, 0,
                         "the font's box is " + std::to_string(fbw) + " pixels wide and " +
                             std::to_string(wide_count) +
                             " of its glyphs are wider than the 8-pixel cell of a bank font (up "
                             "to " +
                             std::to_string(widest) + " pixels: codes " + wide +
                             (wide_count > 5 ? ", ..." : "") +
                             "); a font with a wider box, such as a proportional one, is taken "
                             "only when each glyph is at most 8 pixels wide, and is then placed "
                             "left-aligned in the cells"};
    }
    std::vector<std::uint8_t> rows;
    BankFont f = by_unicode(int(fbh), [&](char32_t u) -> const std::vector<std::uint8_t>* {
        auto it = glyphs.find(long(u));
        if (it == glyphs.end()) return nullptr;
        // The answer on fit can be dropped: a left-aligned font with a glyph that is too wide was
        // refused above.
        place(it->second, rows);
        return &rows;
    });
    // The encodings are the codes themselves here, so the lookup by Unicode is thrown away and the
    // table filled again by number; just the height is kept. Absent codes all count as missing, 0,
    // 32 and 255 included.
    if (!unicode) {
        f.missing = 0;
        f.bytes.assign(std::size_t(256) * std::size_t(fbh), 0);
        for (int code = 0; code < 256; ++code) {
            auto it = glyphs.find(code);
            if (it == glyphs.end()) {
                ++f.missing;
                continue;
            }
            place(it->second, rows);
            std::copy(rows.begin(), rows.end(), f.bytes.begin() + std::ptrdiff_t(code * fbh));
        }
    }
    f.left_aligned = left_aligned;
    return f;
}

Result<BankFont> import_font(const std::string& path, const files::Source& source) {
    if (ends_with(path, ".psf") || ends_with(path, ".psf.gz") || ends_with(path, ".psfu") ||
        ends_with(path, ".psfu.gz"))
        return from_psf(path, source);
    if (ends_with(path, ".png")) return from_sheet(path, source);
    if (ends_with(path, ".bdf")) {
        auto bytes = read_file_bytes(path, source);
        if (!bytes) return bytes.error();
        return parse_bdf(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), path);
    }
    // Any other name is taken as a raw image, so a file of an unknown kind is judged by its size.
    return from_raw(path, source);
}

}  // namespace authoring
