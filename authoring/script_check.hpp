// Diagnostics for a scroll text: reads the text exactly as the intro's reader does (the same
// brackets, letters, separators and arguments), so that what it reports is what the intro
// will do, and checks every command against the limits of the data set.
#pragma once

#include <string>

#include "authoring/result.hpp"
#include "authoring/text_import.hpp"
#include "intro/record.hpp"

namespace authoring {

// Letter tables of the command language; groups "CMPTS", group M has no letters.
inline constexpr char group_letters[] = "CMPTS";
// Colour-list lengths of the nine gradient patterns, as the colour commands use them.
inline constexpr int pattern_lengths[9] = {32, 32, 8, 8, 38, 38, 38, 38, 18};

// Checks `data.scroll_text` (already filled, end marker included) against the settings in
// `data` as the run starts. `text` maps each byte back to its place in the source file. The
// settings themselves are checked where they are read; this reports what commands change.
Diagnostics check_script(const intro::IntroData& data, const ScriptText& text);

}  // namespace authoring
