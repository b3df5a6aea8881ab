// The data set built into a program: the record behind a 16-byte marker, so that a tool can
// find it in the binary and write another image in its place.
#pragma once

#include <array>

#include "intro/record.hpp"

namespace intro {

inline constexpr std::array<char, 16> image_marker = {'M', 'Q', '-', 'D', 'A', 'T', 'A', 'S',
                                                      'E', 'T', '-', 'v', '1', '#', '#', '\x7F'};

struct EmbeddedImage {
    std::array<char, 16> marker;
    IntroData data;
};
static_assert(sizeof(EmbeddedImage) == 16 + intro_data_size);

// The one live instance of the built-in data set; the intro changes it in place as it runs.
extern EmbeddedImage embedded_image;

}  // namespace intro
