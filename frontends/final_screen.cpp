#include "frontends/final_screen.hpp"

#include <cstring>

namespace frontends {

FinalScreen final_screen(const std::uint8_t* cells) {
    FinalScreen s;
    std::memcpy(s.cells.data(), cells, s.cells.size());
    // DOS prints its prompt on a fresh line, light grey on black like its other output.
    std::uint8_t* row = s.cells.data() + prompt_row * 80 * 2;
    for (int col = 0; col < 80; ++col) {
        row[col * 2] = 0x20;
        row[col * 2 + 1] = 0x07;
    }
    const int length = int(sizeof prompt_text) - 1;
    for (int col = 0; col < length; ++col) row[col * 2] = std::uint8_t(prompt_text[col]);
    s.cursor = std::uint16_t(prompt_row * 80 + length);
    return s;
}

}  // namespace frontends
