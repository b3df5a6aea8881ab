#include "scroller/commands.hpp"

namespace scroller {

std::uint8_t next_text_char(intro::Intro& in) {
    in.data.scroller.text_pos += 1;
    return in.data.scroll_text[in.data.scroller.text_pos % intro::scroll_text_size];
}

TextChar run_commands(intro::Intro&, std::uint8_t char_code) { return {char_code, false}; }

std::optional<int> find_letter(const char*, std::uint8_t) { return std::nullopt; }

std::uint16_t read_argument(intro::Intro&) { return 0; }

}  // namespace scroller
