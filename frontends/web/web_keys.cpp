/*
 * Turns a key's position name and the page's modifier bits into a BIOS key in two steps. A
 * constant table gives the scan code and extended flag for the name, then bios_key combines these
 * with the unpacked modifiers. Nothing is kept between calls, so the modifiers must come with each
 * key press.
 */
#include "frontends/web/web_keys.hpp"

#include <array>

namespace frontends::web {
namespace {

// The flag tells apart keys that share a scan code: Numpad7 and Home are both 0x47, and only Home
// is extended. It defaults to false, so plain keys leave it out of their entries.
struct PcCode {
    std::string_view code;
    std::uint8_t scan = 0;
    bool extended = false;
};

// The scan code set 1 make code of the key at each position of a PC keyboard.
constexpr std::array<PcCode, 99> codes = {{
    {"Escape", 0x01},
    {"Digit1", 0x02},
    {"Digit2", 0x03},
    {"Digit3", 0x04},
    {"Digit4", 0x05},
    {"Digit5", 0x06},
    {"Digit6", 0x07},
    {"Digit7", 0x08},
    {"Digit8", 0x09},
    {"Digit9", 0x0A},
    {"Digit0", 0x0B},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"KeyQ", 0x10},
    {"KeyW", 0x11},
    {"KeyE", 0x12},
    {"KeyR", 0x13},
    {"KeyT", 0x14},
    {"KeyY", 0x15},
    {"KeyU", 0x16},
    {"KeyI", 0x17},
    {"KeyO", 0x18},
    {"KeyP", 0x19},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Enter", 0x1C},
    {"KeyA", 0x1E},
    {"KeyS", 0x1F},
    {"KeyD", 0x20},
    {"KeyF", 0x21},
    {"KeyG", 0x22},
    {"KeyH", 0x23},
    {"KeyJ", 0x24},
    {"KeyK", 0x25},
    {"KeyL", 0x26},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C},
    {"KeyX", 0x2D},
    {"KeyC", 0x2E},
    {"KeyV", 0x2F},
    {"KeyB", 0x30},
    {"KeyN", 0x31},
    {"KeyM", 0x32},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"NumpadMultiply", 0x37},
    {"Space", 0x39},
    {"F1", 0x3B},
    {"F2", 0x3C},
    {"F3", 0x3D},
    {"F4", 0x3E},
    {"F5", 0x3F},
    {"F6", 0x40},
    {"F7", 0x41},
    {"F8", 0x42},
    {"F9", 0x43},
    {"F10", 0x44},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56},
    {"F11", 0x57},
    {"F12", 0x58},
    {"NumpadEnter", 0x1C, true},
    {"NumpadDivide", 0x35, true},
    {"Home", 0x47, true},
    {"ArrowUp", 0x48, true},
    {"PageUp", 0x49, true},
    {"ArrowLeft", 0x4B, true},
    {"ArrowRight", 0x4D, true},
    {"End", 0x4F, true},
    {"ArrowDown", 0x50, true},
    {"PageDown", 0x51, true},
    {"Insert", 0x52, true},
    {"Delete", 0x53, true},
    {"ShiftLeft", 0x2A},
    {"ShiftRight", 0x36},
    {"ControlLeft", 0x1D},
    {"ControlRight", 0x1D, true},
    {"AltLeft", 0x38},
    {"AltRight", 0x38, true},
    {"CapsLock", 0x3A},
    {"NumLock", 0x45},
}};

}  // namespace

std::uint16_t bios_key_for(std::string_view code, unsigned modifiers) {
    for (const PcCode& c : codes) {
        if (c.code != code) continue;
        // The bits are independent and may be combined: 5 sets shift and alt. Bits above
        // num_lock_bit are ignored.
        KeyModifiers m;
        m.shift = (modifiers & shift_bit) != 0;
        m.ctrl = (modifiers & ctrl_bit) != 0;
        m.alt = (modifiers & alt_bit) != 0;
        m.caps_lock = (modifiers & caps_lock_bit) != 0;
        m.num_lock = (modifiers & num_lock_bit) != 0;
        // Shift and lock keys are in the table too, so their result is decided by bios_key, not by
        // the 0 below. ArrowUp with modifiers 2 becomes bios_key(0x48, true, m) with only m.ctrl
        // set.
        return bios_key(c.scan, c.extended, m);
    }
    // The name matched no entry, as with "Pause"; names are compared whole and case-sensitively.
    // The web host takes 0 as nothing to type.
    return 0;
}

}  // namespace frontends::web
