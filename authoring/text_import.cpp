#include "authoring/text_import.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "authoring/cp437.hpp"
#include "files/input.hpp"

namespace authoring {
namespace {

std::string hex_code(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// Decodes one UTF-8 sequence at `at`; 0 bytes taken means malformed.
int decode_utf8(std::string_view s, std::size_t at, char32_t& out) {
    const auto b0 = std::uint8_t(s[at]);
    int n = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (b0 < 0x80) return out = b0, 1;
    if ((b0 & 0xE0) == 0xC0)
        n = 2, c = b0 & 0x1F, least = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        n = 3, c = b0 & 0x0F, least = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        n = 4, c = b0 & 0x07, least = 0x10000;
    else
        return 0;
    if (at + std::size_t(n) > s.size()) return 0;
    for (int i = 1; i < n; ++i) {
        const auto b = std::uint8_t(s[at + std::size_t(i)]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0;
    out = c;
    return n;
}

}  // namespace

ScriptText convert_text(std::string_view utf8, const std::string& file) {
    ScriptText t;
    t.file = file;
    std::size_t at = 0;
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    int line = 1;
    int column = 1;
    // Line breaks wait here until a character follows them, so that breaks at the end of the
    // file are dropped.
    std::vector<SourcePosition> pending_breaks;
    // A text of nothing but faults lists the first thousand and counts the rest at the first
    // of those, so that a huge file does not make a huge list.
    constexpr std::size_t max_faults = 1000;
    std::size_t more_faults = 0;
    SourcePosition first_more;
    auto fault = [&](Error e) {
        if (t.faults.size() < max_faults) return t.faults.push_back(std::move(e));
        if (more_faults++ == 0) first_more = {e.line, e.column};
    };
    while (at < utf8.size()) {
        char32_t c = 0;
        const int n = decode_utf8(utf8, at, c);
        if (n == 0) {
            fault(Error{file, line, column,
                        "this is not UTF-8 text (byte " +
                            std::to_string(unsigned(std::uint8_t(utf8[at]))) +
                            "); save the file as UTF-8"});
            c = U'\uFFFD';
            at += 1;
        } else {
            at += std::size_t(n);
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
            pending_breaks.push_back({line, column});
            ++line;
            column = 1;
            continue;
        }
        for (const auto& p : pending_breaks) {
            t.bytes.push_back(' ');
            t.positions.push_back(p);
        }
        pending_breaks.clear();
        std::optional<std::uint8_t> code = unicode_to_cp437(c);
        if (c == '\t') code.reset();  // code 9 shows a ring, never a tab stop
        if (!code && n != 0) {
            std::string what = c == '\t' ? std::string("a tab") : "the character " + hex_code(c);
            fault(Error{file, line, column,
                        what + " has no glyph in code page 437, the intro's character set"});
        }
        if (!code) code = std::uint8_t('?');
        t.bytes.push_back(*code);
        t.positions.push_back({line, column});
        ++column;
    }
    t.end = pending_breaks.empty() ? SourcePosition{line, column} : pending_breaks.front();
    if (more_faults > 0)
        t.faults.push_back(Error{file, first_more.line, first_more.column,
                                 std::to_string(more_faults) +
                                     " more characters from here on that code page 437 cannot "
                                     "show or that are not UTF-8"});
    return t;
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path,
                                                  const files::Source& source) {
    return source.read(path, max_file_bytes);
}

Result<ScriptText> import_text(const std::string& path, const files::Source& source) {
    auto bytes = read_file_bytes(path, source);
    if (!bytes) return bytes.error();
    const auto& b = bytes.value();
    return convert_text(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), path);
}

}  // namespace authoring
