// The data set built into a program: the record behind the 16-byte marker of
// machine/program_layout.hpp, where the tools write another image in its place.
#pragma once

#include <array>

#include "intro/record.hpp"
#include "machine/program_layout.hpp"

namespace intro {

using machine::image_marker;

struct EmbeddedImage {
    std::array<char, 16> marker;
    IntroData data;
};
static_assert(sizeof(EmbeddedImage) == 16 + intro_data_size);

// The one live instance of the built-in data set; the intro changes it in place as it runs.
extern EmbeddedImage embedded_image;

}  // namespace intro
