#include "authoring/toml_keys.hpp"

#include <cstddef>

namespace authoring {
namespace {

bool is_bare(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// A cursor over the text that knows its line and column (columns count characters, as the
// reader's do: UTF-8 continuation bytes take none).
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool done() const { return at_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    bool starts(std::string_view s) const { return text_.substr(at_, s.size()) == s; }
    void step() {
        if (done()) return;
        const auto c = static_cast<unsigned char>(text_[at_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
    }
    void step(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) step();
    }
    int line() const { return line_; }
    int column() const { return column_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    int line_ = 1, column_ = 1;
};

// Past a string that starts here: '…', "…" (with escapes), '''…''' or """…""" (a closing
// mark may carry up to two more quotes of the content). A one-line string ends at the line's
// end when it is not closed; a multi-line one at the text's.
void skip_string(Cursor& c) {
    const char q = c.peek();
    const bool basic = q == '"';
    if (c.peek(1) == q && c.peek(2) == q) {
        c.step(3);
        while (!c.done()) {
            if (basic && c.peek() == '\\') {
                c.step(2);
            } else if (c.peek() == q && c.peek(1) == q && c.peek(2) == q) {
                c.step(3);
                for (int extra = 0; extra < 2 && c.peek() == q; ++extra) c.step();
                return;
            } else {
                c.step();
            }
        }
        return;
    }
    c.step();
    while (!c.done() && c.peek() != '\n') {
        if (basic && c.peek() == '\\' && c.peek(1) != '\n') {
            c.step(2);
        } else if (c.peek() == q) {
            c.step();
            return;
        } else {
            c.step();
        }
    }
}

// Past one part of a key, a bare run or a string; false when none starts here.
bool skip_part(Cursor& c) {
    if (c.peek() == '"' || c.peek() == '\'') {
        skip_string(c);
        return true;
    }
    if (!is_bare(c.peek())) return false;
    while (is_bare(c.peek())) c.step();
    return true;
}

void skip_blanks(Cursor& c) {
    while (c.peek() == ' ' || c.peek() == '\t') c.step();
}

}  // namespace

std::vector<Error> overlong_toml_keys(std::string_view text, const std::string& file) {
    std::vector<Error> found;
    Cursor c(text);
    while (!c.done()) {
        if (c.peek() == '#') {
            while (!c.done() && c.peek() != '\n') c.step();
            continue;
        }
        const int line = c.line(), column = c.column();
        if (!skip_part(c)) {
            c.step();
            continue;
        }
        // A chain: part, then blanks, a dot, blanks and a part, again and again. Values that
        // look alike (1.5, a string) make chains of one or two parts.
        long parts = 1;
        for (;;) {
            skip_blanks(c);
            if (c.peek() != '.') break;
            c.step();
            skip_blanks(c);
            if (!skip_part(c)) break;
            ++parts;
        }
        if (parts > max_toml_key_parts) {
            found.push_back({file, line, column,
                             "a key of " + std::to_string(parts) + " parts; a dotted key or a " +
                                 "[table] name takes at most " +
                                 std::to_string(max_toml_key_parts)});
        }
    }
    return found;
}

}  // namespace authoring
