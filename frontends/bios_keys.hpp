// What the BIOS keyboard service hands the program for a key press: ASCII in the low byte,
// scan code in the high byte, as INT 16h function 00h gives them on an AT with an enhanced
// keyboard. Keys are named by their scan code set 1 make code; `extended` marks the keys
// that send an E0h prefix (the grey cursor block, keypad Enter and /, right Ctrl and Alt).
#pragma once

#include <cstdint>

namespace frontends {

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool caps_lock = false;
    bool num_lock = false;
};

// The word that the BIOS puts into its buffer, or 0 for keys that only change the shift
// state (Shift, Ctrl, Alt, the lock keys) and for codes outside the table.
std::uint16_t bios_key(std::uint8_t scan, bool extended, KeyModifiers m);

}  // namespace frontends
