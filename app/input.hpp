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

// A project with errors gives its first error (and how many more there are). `files`, when
// given, is set to the files read: a project's (authoring::ProjectOutcome::files) or the one.
// An image or a built intro may also come through a pipe, or "-" for standard input.
authoring::Result<std::unique_ptr<intro::IntroData>> load_input(
    const std::string& path, std::vector<std::string>* files = nullptr);

}  // namespace app
