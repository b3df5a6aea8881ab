/*
 * Turns the bytes of a PSF console font into a PsfFont: one byte a glyph row and a map from
 * character to glyph. read_psf loads the file and inflates it when it is gzip, parse_psf picks the
 * version by the magic number, and parse_psf1 or parse_psf2 checks each size before it reads the
 * bytes behind it. Both versions share copy_glyphs and add_mapping; they differ in the header and
 * in how the Unicode table is coded. A fault at any step gives an Error and no partial font.
 */
#include "authoring/psf.hpp"

#include <cstring>

#include "authoring/gzip.hpp"
#include "authoring/text_import.hpp"

namespace authoring {
namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr unsigned kPsf1Mode512 = 0x01;
constexpr unsigned kPsf1ModeHasTab = 0x02;
constexpr unsigned kPsf1ModeHasSeq = 0x04;
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;
constexpr std::size_t kMaxGlyphs = 65536;

Error fail(const std::string& name, const std::string& message) {
    return Error{name, 0, 0, message};
}

// The caller must have checked that at + 4 bytes exist; parse_psf2 does so with its test for 32
// bytes, as its last field starts at 28. Each byte is widened to 32 bits first, so the top one is
// not shifted into an int's sign bit.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// emplace leaves a character that is already in the map alone, which is what lets the first glyph
// win; operator[] would let the last one win.
void add_mapping(PsfFont& font, char32_t c, int glyph) {
    font.unicode.emplace(c, glyph);
}

// Copies `count` glyphs of `rows` rows, `row_bytes` bytes a row, keeping the first byte of each
// row (the only one when the width is at most 8) with the bits past the width cleared.
void copy_glyphs(PsfFont& font, std::span<const std::uint8_t> data, std::size_t row_bytes) {
    // Needs a width of 1..8. For width 6, 0xFF << 2 is 0x3FC, cut to 0xFC: the six leftmost pixels
    // stay.
    const std::uint8_t mask = std::uint8_t(0xFF << (8 - font.width));
    font.bitmaps.resize(std::size_t(font.glyph_count) * font.height);
    // i counts rows through all glyphs, not glyphs, so data must hold bitmaps.size() * row_bytes
    // bytes; both callers pass a span of exactly that size.
    for (std::size_t i = 0; i < font.bitmaps.size(); ++i)
        font.bitmaps[i] = data[i * row_bytes] & mask;
}

Result<PsfFont> parse_psf1(std::span<const std::uint8_t> b, const std::string& name) {
    if (b.size() < 4) return fail(name, "PSF1 header truncated");
    PsfFont font;
    font.version = 1;
    const unsigned mode = b[2];
    font.height = b[3];
    font.width = 8;
    font.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
    // A height of 0 would make glyph_bytes 0 and pass the size check below, giving a font without
    // rows.
    if (font.height == 0) return fail(name, "PSF1 glyph height is 0");
    const std::size_t glyph_bytes = std::size_t(font.glyph_count) * font.height;
    if (b.size() < 4 + glyph_bytes)
        return fail(name, "PSF1 glyph data truncated: need " + std::to_string(glyph_bytes) +
                              " bytes, have " + std::to_string(b.size() - 4));
    copy_glyphs(font, b.subspan(4, glyph_bytes), 1);
    // Either flag means that a table follows. The loop below reads both kinds, as a table without
    // sequences just never holds 0xFFFE.
    if (!(mode & (kPsf1ModeHasTab | kPsf1ModeHasSeq))) return font;

    // One entry a glyph: 16-bit little-endian characters, then sequences each led by 0xFFFE,
    // ended by 0xFFFF. Only the single characters before the first sequence map to the glyph.
    std::size_t at = 4 + glyph_bytes;
    for (int g = 0; g < font.glyph_count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > b.size())
                return fail(name, "PSF1 Unicode table truncated at glyph " + std::to_string(g));
            const unsigned v = unsigned(b[at]) | unsigned(b[at + 1]) << 8;
            at += 2;
            if (v == 0xFFFF) break;
            if (v == 0xFFFE) {
                in_sequence = true;
                continue;
            }
            // An entry of 0x41, 0xFFFE, 0x41, 0x301, 0xFFFF maps 0x41 alone; the characters after
            // 0xFFFE are read past, so that the next glyph's entry starts at the right place.
            if (!in_sequence) add_mapping(font, char32_t(v), g);
        }
    }
    return font;
}

// Decodes one UTF-8 character at b[at], advancing `at`; nothing when malformed.
std::optional<char32_t> decode_utf8(std::span<const std::uint8_t> b, std::size_t& at,
                                    std::size_t end) {
    // The first byte is read before any bounds check, so the caller must make sure that at < end.
    const std::uint8_t lead = b[at];
    int extra;
    char32_t c;
    if (lead < 0x80) {
        extra = 0;
        c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (at + 1 + extra > end) return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        const std::uint8_t cont = b[at + i];
        if ((cont & 0xC0) != 0x80) return std::nullopt;
        // Each following byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC. `at`
        // moves only after the last byte has passed, so a failure leaves it on the lead byte.
        c = (c << 6) | (cont & 0x3F);
    }
    at += 1 + extra;
    return c;
}

Result<PsfFont> parse_psf2(std::span<const std::uint8_t> b, const std::string& name) {
    if (b.size() < 32) return fail(name, "PSF2 header truncated");
    const std::uint32_t version = le32(b, 4);
    const std::uint32_t header_size = le32(b, 8);
    const std::uint32_t flags = le32(b, 12);
    const std::uint32_t length = le32(b, 16);
    const std::uint32_t char_size = le32(b, 20);
    const std::uint32_t height = le32(b, 24);
    const std::uint32_t width = le32(b, 28);
    if (version != 0) return fail(name, "unsupported PSF2 version " + std::to_string(version));
    // A header may be longer than 32 bytes; glyphs start at header_size, so the extra bytes are
    // skipped. The upper bound keeps b.size() - header_size below from wrapping round.
    if (header_size < 32 || header_size > b.size())
        return fail(name, "PSF2 header size " + std::to_string(header_size) + " is out of range");
    // With the width limit below, these bounds keep length * char_size at 65536 * 256 bytes or
    // less.
    if (width == 0 || height == 0 || length == 0 || length > kMaxGlyphs || height > 256)
        return fail(name, "PSF2 header has an impossible size (" + std::to_string(width) + "x" +
                              std::to_string(height) + ", " + std::to_string(length) + " glyphs)");
    if (width > 8)
        return fail(
            name, "glyphs are " + std::to_string(width) + " pixels wide; at most 8 are supported");
    const std::size_t row_bytes = (width + 7) / 8;
    if (char_size != row_bytes * height)
        return fail(name, "PSF2 glyph size " + std::to_string(char_size) + " does not match " +
                              std::to_string(width) + "x" + std::to_string(height));
    PsfFont font;
    font.version = 2;
    font.width = int(width);
    font.height = int(height);
    font.glyph_count = int(length);
    const std::size_t glyph_bytes = std::size_t(length) * char_size;
    if (b.size() - header_size < glyph_bytes)
        return fail(name, "PSF2 glyph data truncated: need " + std::to_string(glyph_bytes) +
                              " bytes, have " + std::to_string(b.size() - header_size));
    copy_glyphs(font, b.subspan(header_size, glyph_bytes), row_bytes);
    if (!(flags & kPsf2HasUnicodeTable)) return font;

    // One entry a glyph: UTF-8 characters, then sequences each led by 0xFE, ended by 0xFF.
    std::size_t at = header_size + glyph_bytes;
    for (int g = 0; g < font.glyph_count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at >= b.size())
                return fail(name, "PSF2 Unicode table truncated at glyph " + std::to_string(g));
            // 0xFF and 0xFE never occur in UTF-8, so they can be tested before decoding without
            // being taken for part of a character.
            if (b[at] == 0xFF) {
                ++at;
                break;
            }
            if (b[at] == 0xFE) {
                ++at;
                in_sequence = true;
                continue;
            }
            const std::size_t start = at;
            auto c = decode_utf8(b, at, b.size());
            if (!c)
                return fail(name, "malformed UTF-8 in the PSF2 Unicode table at byte " +
                                      std::to_string(start));
            if (!in_sequence) add_mapping(font, *c, g);
        }
    }
    return font;
}

}  // namespace

Result<PsfFont> parse_psf(std::span<const std::uint8_t> bytes, const std::string& name) {
    // The size is tested first so that memcmp does not read past the end of a short file.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), kPsf2Magic, 4) == 0)
        return parse_psf2(bytes, name);
    if (bytes.size() >= 2 && std::memcmp(bytes.data(), kPsf1Magic, 2) == 0)
        return parse_psf1(bytes, name);
    return fail(name, "not a PSF font (bad magic number)");
}

Result<PsfFont> read_psf(const std::string& path, const files::Source& source) {
    auto bytes = read_file_bytes(path, source);
    if (!bytes) return bytes.error();
    if (!is_gzip(bytes.value())) return parse_psf(bytes.value(), path);
    auto plain = gunzip(bytes.value(), max_file_bytes, path);
    if (!plain) return plain.error();
    // The inflated bytes go straight to parse_psf, so a gzip file inside another fails on its
    // magic number.
    return parse_psf(plain.value(), path);
}

}  // namespace authoring
