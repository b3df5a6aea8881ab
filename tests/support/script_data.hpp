// A data set with a scroll text, as a project's text becomes one: the starting values, the
// text converted from UTF-8 and the end marker after it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "authoring/text_import.hpp"
#include "intro/record.hpp"

namespace test_support {

struct ScriptData {
    std::unique_ptr<intro::IntroData> data;
    authoring::ScriptText text;
};

inline ScriptData script_data(const std::string& script) {
    ScriptData s{std::make_unique<intro::IntroData>(intro::starting_values()), {}};
    s.text = authoring::convert_text(script, "t.txt");
    EXPECT_TRUE(s.text.faults.empty());
    s.data->scroll_text.fill(0);
    std::memcpy(s.data->scroll_text.data(), s.text.bytes.data(), s.text.bytes.size());
    std::memcpy(s.data->scroll_text.data() + s.text.bytes.size(), intro::end_marker,
                std::strlen(intro::end_marker));
    return s;
}

}  // namespace test_support
