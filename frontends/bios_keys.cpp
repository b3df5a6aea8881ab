#include "frontends/bios_keys.hpp"

#include <array>

namespace frontends {
namespace {

// One row per make code: the word delivered plain, with Shift, with Ctrl and with Alt; 0
// where the BIOS delivers nothing. Letters are filled in by rule below. On the keypad the
// Shift column holds the digit, chosen by Num Lock xor Shift.
struct KeyRow {
    std::uint16_t plain, shift, ctrl, alt;
};

constexpr std::array<KeyRow, 0x59> key_rows = [] {
    std::array<KeyRow, 0x59> t{};
    t[0x01] = {0x011B, 0x011B, 0x011B, 0x0100};  // Esc
    t[0x02] = {0x0231, 0x0221, 0x0000, 0x7800};  // 1 !
    t[0x03] = {0x0332, 0x0340, 0x0300, 0x7900};  // 2 @, Ctrl gives NUL
    t[0x04] = {0x0433, 0x0423, 0x0000, 0x7A00};  // 3 #
    t[0x05] = {0x0534, 0x0524, 0x0000, 0x7B00};  // 4 $
    t[0x06] = {0x0635, 0x0625, 0x0000, 0x7C00};  // 5 %
    t[0x07] = {0x0736, 0x075E, 0x071E, 0x7D00};  // 6 ^, Ctrl gives RS
    t[0x08] = {0x0837, 0x0826, 0x0000, 0x7E00};  // 7 &
    t[0x09] = {0x0938, 0x092A, 0x0000, 0x7F00};  // 8 *
    t[0x0A] = {0x0A39, 0x0A28, 0x0000, 0x8000};  // 9 (
    t[0x0B] = {0x0B30, 0x0B29, 0x0000, 0x8100};  // 0 )
    t[0x0C] = {0x0C2D, 0x0C5F, 0x0C1F, 0x8200};  // - _
    t[0x0D] = {0x0D3D, 0x0D2B, 0x0000, 0x8300};  // = +
    t[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0x0E00};  // Backspace
    t[0x0F] = {0x0F09, 0x0F00, 0x9400, 0xA500};  // Tab
    t[0x1A] = {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00};  // [ {
    t[0x1B] = {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00};  // ] }
    t[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00};  // Enter
    t[0x27] = {0x273B, 0x273A, 0x0000, 0x2700};  // ; :
    t[0x28] = {0x2827, 0x2822, 0x0000, 0x2800};  // ' "
    t[0x29] = {0x2960, 0x297E, 0x0000, 0x2900};  // ` ~
    t[0x2B] = {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00};  // backslash |
    t[0x33] = {0x332C, 0x333C, 0x0000, 0x3300};  // , <
    t[0x34] = {0x342E, 0x343E, 0x0000, 0x3400};  // . >
    t[0x35] = {0x352F, 0x353F, 0x0000, 0x3500};  // / ?
    t[0x37] = {0x372A, 0x372A, 0x9600, 0x3700};  // keypad *
    t[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};  // Space
    for (int i = 0; i < 10; ++i) {               // F1..F10
        const auto n = std::uint16_t(i << 8);
        t[std::size_t(0x3B + i)] = {std::uint16_t(0x3B00 + n), std::uint16_t(0x5400 + n),
                                    std::uint16_t(0x5E00 + n), std::uint16_t(0x6800 + n)};
    }
    // Keypad: without Num Lock the cursor keys; Alt starts a decimal code, which gives no key.
    t[0x47] = {0x4700, 0x4737, 0x7700, 0x0000};  // 7 Home
    t[0x48] = {0x4800, 0x4838, 0x8D00, 0x0000};  // 8 Up
    t[0x49] = {0x4900, 0x4939, 0x8400, 0x0000};  // 9 PgUp
    t[0x4A] = {0x4A2D, 0x4A2D, 0x8E00, 0x4A00};  // -
    t[0x4B] = {0x4B00, 0x4B34, 0x7300, 0x0000};  // 4 Left
    t[0x4C] = {0x4C00, 0x4C35, 0x8F00, 0x0000};  // 5
    t[0x4D] = {0x4D00, 0x4D36, 0x7400, 0x0000};  // 6 Right
    t[0x4E] = {0x4E2B, 0x4E2B, 0x9000, 0x4E00};  // +
    t[0x4F] = {0x4F00, 0x4F31, 0x7500, 0x0000};  // 1 End
    t[0x50] = {0x5000, 0x5032, 0x9100, 0x0000};  // 2 Down
    t[0x51] = {0x5100, 0x5133, 0x7600, 0x0000};  // 3 PgDn
    t[0x52] = {0x5200, 0x5230, 0x9200, 0x0000};  // 0 Ins
    t[0x53] = {0x5300, 0x532E, 0x9300, 0x0000};  // . Del
    t[0x56] = {0x565C, 0x567C, 0x0000, 0x0000};  // the 102nd key, beside left Shift
    t[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};  // F11
    t[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};  // F12
    return t;
}();

constexpr bool is_letter_code(std::uint8_t scan) {
    return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
           (scan >= 0x2C && scan <= 0x32);
}

// The letters in make-code order: the three rows of the main block.
constexpr char letter_of(std::uint8_t scan) {
    constexpr const char* rows = "qwertyuiop????asdfghjkl?????zxcvbnm";
    return rows[scan - 0x10];
}

constexpr bool is_keypad_code(std::uint8_t scan) {
    return scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E;
}

// The grey keys: the cursor block never gives digits and has Alt codes of its own.
std::uint16_t extended_key(std::uint8_t scan, KeyModifiers m) {
    if (scan == 0x1C) return m.alt ? 0xA600 : m.ctrl ? 0x1C0A : 0x1C0D;  // keypad Enter
    if (scan == 0x35) return m.alt ? 0xA400 : m.ctrl ? 0x9500 : 0x352F;  // keypad /
    if (!is_keypad_code(scan)) return 0;                                 // right Ctrl, Alt
    const KeyRow& row = key_rows[scan];
    if (m.alt) return std::uint16_t((scan + 0x50) << 8);
    return m.ctrl ? row.ctrl : row.plain;
}

}  // namespace

std::uint16_t bios_key(std::uint8_t scan, bool extended, KeyModifiers m) {
    if (scan >= key_rows.size()) return 0;
    if (extended) return extended_key(scan, m);
    if (is_letter_code(scan)) {
        const auto lower = std::uint8_t(letter_of(scan));
        const auto code = std::uint16_t(scan << 8);
        if (m.alt) return code;
        if (m.ctrl) return std::uint16_t(code | (lower & 0x1F));
        return std::uint16_t(code | ((m.shift != m.caps_lock) ? lower - 0x20 : lower));
    }
    const KeyRow& row = key_rows[scan];
    if (row.plain == 0) return 0;  // a shift or lock key
    std::uint16_t key = row.plain;
    if (m.alt) {
        key = row.alt;
    } else if (m.ctrl) {
        key = row.ctrl;
    } else if (is_keypad_code(scan) ? (m.shift != m.num_lock) : m.shift) {
        key = row.shift;
    }
    // Where the BIOS would swallow the combination the plain key is given instead, so that
    // every press of a real key reaches the program as one key.
    return key != 0 ? key : row.plain;
}

}  // namespace frontends
