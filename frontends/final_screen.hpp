// The screen after the program has ended: the text screen as it left it, and below its top
// line the prompt that DOS shows on return, with the cursor after it.
#pragma once

#include <array>
#include <cstdint>

namespace frontends {

inline constexpr int prompt_row = 1;
inline constexpr char prompt_text[] = "C:\\INTRO>";

struct FinalScreen {
    std::array<std::uint8_t, 80 * 25 * 2> cells{};
    std::uint16_t cursor = 0;
};

// `cells` is the program's 80 x 25 text screen (character, attribute pairs).
FinalScreen final_screen(const std::uint8_t* cells);

}  // namespace frontends
