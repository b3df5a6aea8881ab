// A key press in the page as the BIOS key the program receives. Keys are named by the
// KeyboardEvent's `code`: the key's position on the keyboard, whatever the layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "frontends/bios_keys.hpp"

namespace frontends::web {

// Modifier bits as the page passes them.
enum ModifierBit : unsigned {
    shift_bit = 1,
    ctrl_bit = 2,
    alt_bit = 4,
    caps_lock_bit = 8,
    num_lock_bit = 16,
};

// 0 for keys that DOS would not deliver (shift and lock keys, keys the PC keyboard lacks).
std::uint16_t bios_key_for(std::string_view code, unsigned modifiers);

}  // namespace frontends::web
