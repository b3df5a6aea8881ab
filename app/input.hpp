// Finding the data set that a command works on: the built-in one, a .mqi image, or the image
// inside a built intro binary.
#pragma once

#include <memory>
#include <string>

#include "authoring/result.hpp"
#include "intro/record.hpp"

namespace app {

authoring::Result<std::unique_ptr<intro::IntroData>> load_input(const std::string& path);

}  // namespace app
