#include "machine/virtual/bios_tables.hpp"

namespace vpc {

std::array<std::uint8_t, 768> text_mode_dac() {
    std::array<std::uint8_t, 768> dac{};
    for (int i = 0; i < 64; ++i) {
        auto level = [i](int high_bit, int low_bit) {
            return std::uint8_t(((i >> high_bit) & 1) * 42 + ((i >> low_bit) & 1) * 21);
        };
        dac[i * 3 + 0] = level(2, 5);
        dac[i * 3 + 1] = level(1, 4);
        dac[i * 3 + 2] = level(0, 3);
    }
    return dac;
}

std::array<std::uint8_t, 768> graphics_mode_dac() {
    std::array<std::uint8_t, 768> dac{};
    auto set = [&dac](int i, int r, int g, int b) {
        dac[i * 3 + 0] = std::uint8_t(r);
        dac[i * 3 + 1] = std::uint8_t(g);
        dac[i * 3 + 2] = std::uint8_t(b);
    };
    // The sixteen CGA colours, brown included.
    static constexpr std::uint8_t cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) set(i, cga[i][0], cga[i][1], cga[i][2]);
    static constexpr std::uint8_t greys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                               28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) set(16 + i, greys[i], greys[i], greys[i]);
    // Each run walks the colour circle from blue through magenta, red, yellow, green and cyan
    // with the components stepping lo, m1, m2, m3, hi.
    static constexpr std::uint8_t runs[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    int i = 32;
    for (const auto& v : runs) {
        const int lo = v[0], hi = v[4];
        for (int s = 0; s < 4; ++s) set(i++, v[s], lo, hi);      // red rises
        for (int s = 0; s < 4; ++s) set(i++, hi, lo, v[4 - s]);  // blue falls
        for (int s = 0; s < 4; ++s) set(i++, hi, v[s], lo);      // green rises
        for (int s = 0; s < 4; ++s) set(i++, v[4 - s], hi, lo);  // red falls
        for (int s = 0; s < 4; ++s) set(i++, lo, hi, v[s]);      // blue rises
        for (int s = 0; s < 4; ++s) set(i++, lo, v[4 - s], hi);  // green falls
    }
    return dac;  // entries 248..255 stay black
}

}  // namespace vpc
