#include "authoring/image_check.hpp"

#include <algorithm>
#include <cstring>

#include "authoring/script_check.hpp"
#include "authoring/song_import.hpp"
#include "authoring/text_import.hpp"
#include "music/song.hpp"

namespace authoring {

Diagnostics check_image(const intro::IntroData& data, const std::string& name) {
    Diagnostics out;
    auto error = [&](const std::string& message) {
        out.push_back({Severity::error, Error{name, 0, 0, message}});
    };
    // Both bounds belong to the range: with 0..7, 7 passes and 8 is reported.
    auto range = [&](const char* field, long v, long lo, long hi) {
        if (v < lo || v > hi)
            error(std::string(field) + " is " + std::to_string(v) + ", out of range " +
                  std::to_string(lo) + ".." + std::to_string(hi));
    };
    range("effects.text", data.text_effect, 0, intro::text_effect_count - 1);
    // Unlike the counts beside it, picture_fade_in is itself the highest number accepted, so there
    // is no - 1.
    range("effects.picture_in", data.picture_in_effect, 0, intro::picture_fade_in);
    range("effects.picture_out", data.picture_out_effect, 0, intro::picture_effect_count - 1);
    const auto& s = data.scroller;
    range("scroller.font", s.font_number, 0, 7);
    const int speed = s.scroll_speed;
    if (speed != 2 && speed != 4 && speed != 8)
        error("scroller.speed is " + std::to_string(speed) + "; the intro takes 2, 4 or 8");
    range("scroller.band_y", s.band_y, 0, 166);
    range("scroller.band_top", s.band_top, 0, 166);
    range("scroller.band_bottom", s.band_bottom, 1, 167);
    range("scroller.window_left", s.window_left, 0, 319);
    range("scroller.window_right", s.window_right, 1, 320);
    // Each edge can be in range while the window holds no column: left 100 with right 100 passes
    // both checks above.
    if (s.window_left >= s.window_right) error("the scroller window is empty");
    for (int i = 0; i < intro::font_count; ++i) {
        const int h = data.font_table.font_heights[i];
        const std::string font = "font " + std::to_string(i);
        if (h < 1 || h > 16) error(font + " is " + std::to_string(h) + " rows high; 1..16");
        const int sel = data.font_table.font_selectors[i];
        if (sel != intro::font_bank_selector && sel != intro::rom_8x14_selector &&
            sel != intro::rom_8x8_selector && sel != intro::rom_8x16_selector)
            error(font + " has selector " + std::to_string(sel) + "; the intro takes 0, 2, 3 or 6");
    }
    const std::size_t notes = music::note_count(data.song);
    if (notes > max_song_notes)
        error("the song header counts " + std::to_string(notes) +
              " notes; the song slot holds at most " + std::to_string(max_song_notes));

    // The scroll text up to its end marker, checked as a project's text is.
    const auto& slot = data.scroll_text;
    // Without the terminating zero, so the slot need not have one after the marker.
    const std::size_t marker = std::strlen(intro::end_marker);
    const auto end =
        std::search(slot.begin(), slot.end(), intro::end_marker, intro::end_marker + marker);
    // Without the marker the text has no known length, so check_script is not run; the findings so
    // far are still returned.
    if (end == slot.end()) {
        error("the scroll text has no end marker \"[END]\"");
        return out;
    }
    ScriptText text;
    text.file = name + " (scroll text)";
    for (auto it = slot.begin(); it != end; ++it) {
        text.bytes.push_back(*it);
        text.positions.push_back({1, int(it - slot.begin()) + 1});
    }
    // One past the last byte: a text of 5 bytes has columns 1..5 and ends at 6.
    text.end = {1, int(end - slot.begin()) + 1};
    for (auto& d : check_script(data, text)) out.push_back(d);
    return out;
}

}  // namespace authoring
