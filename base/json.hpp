// A string as a JSON string literal, for the data the tools hand to pages and scripts.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace base {

// Appends `s` to `out` between quotes: quote and backslash escaped, control characters and
// '<' as \u escapes ('<' so that the text can sit inside an HTML element without ending it).
// Other bytes, UTF-8 among them, pass as they are.
inline void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == '<') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

}  // namespace base
