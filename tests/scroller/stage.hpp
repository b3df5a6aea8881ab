// A fresh virtual PC with the starting data set loaded, for tests that call the scroller and
// colour-cycling stages directly. Every operation goes through a RecordingBus, which records
// only while `bus.recording` is set.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "intro/context.hpp"
#include "intro/record.hpp"
#include "intro/work_areas.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "tests/support/recording_bus.hpp"

namespace stage_test {

struct Stage {
    vpc::Host default_host;
    vpc::Pc pc;
    test_support::RecordingBus bus{pc};
    machine::Machine machine{bus};
    std::unique_ptr<intro::IntroData> data =
        std::make_unique<intro::IntroData>(intro::starting_values());
    std::unique_ptr<intro::WorkAreas> work = std::make_unique<intro::WorkAreas>();
    intro::Intro in{*data, *work, machine};

    explicit Stage(vpc::Host* host = nullptr) : pc(host ? *host : default_host) {
        bus.recording = false;
        pc.load_program(data.get(), sizeof *data);
    }

    // The scroll text from `text`, which may hold NUL bytes; the rest of the slot is NUL.
    void set_text(const std::string& text) {
        data->scroll_text.fill(0);
        std::memcpy(data->scroll_text.data(), text.data(), text.size());
        data->scroller.text_pos = 0xFFFF;
    }

    // Glyph `code` of FontBank slot `slot` for a font of `height` rows.
    void set_bank_glyph(int slot, int height, std::uint8_t code,
                        const std::vector<std::uint8_t>& rows) {
        std::uint8_t* g =
            data->font_bank[std::size_t(slot)].data() + std::size_t(code) * std::size_t(height);
        for (std::size_t i = 0; i < rows.size(); ++i) g[i] = rows[i];
    }

    // Mode 13h with the Picture palette loaded and the Picture on screen, as the frame loop
    // finds them after the picture has come in.
    void show_picture() {
        machine.set_video_mode(machine::mode_graphics);
        machine.set_palette_range(0, 256, data->picture.palette.data());
        machine.write_memory(machine::frame_buffer_address, data->picture.pixels.data(),
                             std::uint32_t(data->picture.pixels.size()));
    }

    // One DAC entry as the adapter holds it.
    std::array<std::uint8_t, 3> dac(int index) const {
        const auto& rgb = pc.dac().rgb;
        return {rgb[std::size_t(index) * 3], rgb[std::size_t(index) * 3 + 1],
                rgb[std::size_t(index) * 3 + 2]};
    }
};

}  // namespace stage_test
