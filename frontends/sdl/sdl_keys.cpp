/*
 * Turns an SDL key press into a BIOS key by the key's place on the keyboard, not by the character
 * that the window's layout gives it. The scancode becomes a set 1 make code with an extended flag,
 * SDL's modifier bits become a KeyModifiers, and bios_key() makes the key word from both. Nothing
 * is kept between calls, so the modifiers must come from the event itself.
 */
#include "frontends/sdl/sdl_keys.hpp"

#include "frontends/bios_keys.hpp"

namespace frontends::sdl {
namespace {

// A scan of 0 means that there is no such key. The flag separates keys that share a make code:
// 0x48 is keypad 8, and with the flag cursor up.
struct PcCode {
    std::uint8_t scan = 0;
    bool extended = false;
};

// The scan code set 1 make code of the key at this position of a PC keyboard.
PcCode pc_code(SDL_Scancode s) {
    // A..Z in SDL's order, as make codes.
    static constexpr std::uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // SDL numbers the letters alphabetically while make codes follow the keyboard's rows, hence
    // the table: Q is index 16 and gives 0x10.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return {letters[s - SDL_SCANCODE_A]};
    // SDL puts 0 after 9, as the keyboard's row does, so 1 gives 0x02 and 0 gives 0x02 + 9 = 0x0B.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
        return {std::uint8_t(0x02 + (s - SDL_SCANCODE_1))};
    }
    // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie apart at 0x57 and 0x58 and have their own
    // cases below.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
        return {std::uint8_t(0x3B + (s - SDL_SCANCODE_F1))};
    }
    switch (s) {
        case SDL_SCANCODE_RETURN:
            return {0x1C};
        case SDL_SCANCODE_ESCAPE:
            return {0x01};
        case SDL_SCANCODE_BACKSPACE:
            return {0x0E};
        case SDL_SCANCODE_TAB:
            return {0x0F};
        case SDL_SCANCODE_SPACE:
            return {0x39};
        case SDL_SCANCODE_MINUS:
            return {0x0C};
        case SDL_SCANCODE_EQUALS:
            return {0x0D};
        case SDL_SCANCODE_LEFTBRACKET:
            return {0x1A};
        case SDL_SCANCODE_RIGHTBRACKET:
            return {0x1B};
        case SDL_SCANCODE_BACKSLASH:
            return {0x2B};
        case SDL_SCANCODE_NONUSHASH:
            return {0x2B};
        case SDL_SCANCODE_SEMICOLON:
            return {0x27};
        case SDL_SCANCODE_APOSTROPHE:
            return {0x28};
        case SDL_SCANCODE_GRAVE:
            return {0x29};
        case SDL_SCANCODE_COMMA:
            return {0x33};
        case SDL_SCANCODE_PERIOD:
            return {0x34};
        case SDL_SCANCODE_SLASH:
            return {0x35};
        case SDL_SCANCODE_NONUSBACKSLASH:
            return {0x56};
        case SDL_SCANCODE_F11:
            return {0x57};
        case SDL_SCANCODE_F12:
            return {0x58};
        case SDL_SCANCODE_INSERT:
            return {0x52, true};
        case SDL_SCANCODE_HOME:
            return {0x47, true};
        case SDL_SCANCODE_PAGEUP:
            return {0x49, true};
        case SDL_SCANCODE_DELETE:
            return {0x53, true};
        case SDL_SCANCODE_END:
            return {0x4F, true};
        case SDL_SCANCODE_PAGEDOWN:
            return {0x51, true};
        case SDL_SCANCODE_RIGHT:
            return {0x4D, true};
        case SDL_SCANCODE_LEFT:
            return {0x4B, true};
        case SDL_SCANCODE_DOWN:
            return {0x50, true};
        case SDL_SCANCODE_UP:
            return {0x48, true};
        // Same make code as the main slash key; without the flag the two could not be told apart.
        case SDL_SCANCODE_KP_DIVIDE:
            return {0x35, true};
        case SDL_SCANCODE_KP_MULTIPLY:
            return {0x37};
        case SDL_SCANCODE_KP_MINUS:
            return {0x4A};
        case SDL_SCANCODE_KP_PLUS:
            return {0x4E};
        case SDL_SCANCODE_KP_ENTER:
            return {0x1C, true};
        // The keypad digits have the cursor block's make codes without the flag; the Num Lock
        // state goes to bios_key() separately.
        case SDL_SCANCODE_KP_1:
            return {0x4F};
        case SDL_SCANCODE_KP_2:
            return {0x50};
        case SDL_SCANCODE_KP_3:
            return {0x51};
        case SDL_SCANCODE_KP_4:
            return {0x4B};
        case SDL_SCANCODE_KP_5:
            return {0x4C};
        case SDL_SCANCODE_KP_6:
            return {0x4D};
        case SDL_SCANCODE_KP_7:
            return {0x47};
        case SDL_SCANCODE_KP_8:
            return {0x48};
        case SDL_SCANCODE_KP_9:
            return {0x49};
        case SDL_SCANCODE_KP_0:
            return {0x52};
        case SDL_SCANCODE_KP_PERIOD:
            return {0x53};
        // Shift, Ctrl, Alt and the lock keys end here too: they count as modifiers of other keys,
        // not as keys.
        default:
            return {};
    }
}

}  // namespace

std::uint16_t bios_key_for(const SDL_KeyboardEvent& e) {
    const PcCode code = pc_code(e.keysym.scancode);
    if (code.scan == 0) return 0;
    const Uint16 mod = e.keysym.mod;
    KeyModifiers m;
    // SDL's combined masks cover the left and the right key, so either one counts.
    m.shift = (mod & KMOD_SHIFT) != 0;
    m.ctrl = (mod & KMOD_CTRL) != 0;
    m.alt = (mod & KMOD_ALT) != 0;
    m.caps_lock = (mod & KMOD_CAPS) != 0;
    m.num_lock = (mod & KMOD_NUM) != 0;
    return bios_key(code.scan, code.extended, m);
}

}  // namespace frontends::sdl
