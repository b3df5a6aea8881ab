// `marquee check` of a data set image or a built intro: the limits of the data set itself,
// since there are no source files to point at.
#pragma once

#include <string>

#include "authoring/result.hpp"
#include "intro/record.hpp"

namespace authoring {

// Checks the settings of `data` against the ranges the intro handles (effects, scroller,
// fonts, song size) and its scroll text as `check` checks a project's; findings name `name`,
// and those of the text name "NAME (scroll text)" with the byte's offset + 1 as the column.
Diagnostics check_image(const intro::IntroData& data, const std::string& name);

}  // namespace authoring
