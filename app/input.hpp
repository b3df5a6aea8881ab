// Finding the data set that a command works on: a project (its folder or intro.toml, imported
// and checked), a .mqi image, or the image inside a built intro binary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/result.hpp"
#include "intro/record.hpp"

namespace app {

// A project with errors gives its first error (and how many more there are). An image or a
// built intro may also come through a pipe, or "-" for standard input. When `read` is given,
// the files that were read are added to it.
authoring::Result<std::unique_ptr<intro::IntroData>> load_input(
    const std::string& path, std::vector<std::string>* read = nullptr);

// Where the 16-byte data set marker occurs in the bytes of a program.
std::vector<std::size_t> find_image_markers(const std::vector<std::uint8_t>& bytes);

}  // namespace app
