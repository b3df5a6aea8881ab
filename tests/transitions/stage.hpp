// A fresh virtual PC with one data set and work areas, for running a single transition through
// the recording Bus of tests/support.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "intro/context.hpp"
#include "intro/record.hpp"
#include "intro/work_areas.hpp"
#include "machine/bus.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "tests/support/recording_bus.hpp"

namespace transitions_test {

using Op = test_support::BusEvent;

inline constexpr std::uint16_t input_status = 0x3DA;
inline constexpr std::uint16_t dac_read_index = 0x3C7;
inline constexpr std::uint16_t dac_write_index = 0x3C8;
inline constexpr std::uint16_t dac_data = 0x3C9;
inline constexpr std::uint32_t frame_buffer = 0xA0000;
inline constexpr std::uint32_t frame_size = 64000;

struct CountingHost : vpc::Host {
    std::int64_t refreshes = 0;
    std::function<void(const vpc::Frame&)> on_frame;
    void present(const vpc::Frame& f) override {
        ++refreshes;
        if (on_frame) on_frame(f);
    }
};

inline bool is_retrace_wait(const Op& op) {
    return op.kind == Op::Kind::poll && op.port_or_vector == input_status;
}
inline bool is_frame_write(const Op& op) {
    return op.kind == Op::Kind::write && op.value >= frame_buffer &&
           op.value < frame_buffer + frame_size;
}
// The start of read_palette: the read index set to entry 0.
inline bool is_palette_read(const Op& op) {
    return op.kind == Op::Kind::out && op.port_or_vector == dac_read_index && op.value == 0;
}
inline bool is_palette_write_start(const Op& op) {
    return op.kind == Op::Kind::out && op.port_or_vector == dac_write_index;
}

// One machine with a data set, ready to run one stage. The program memory is mapped, so the
// picture and the font work copy are reached as the intro reaches them.
struct Stage {
    CountingHost host;
    vpc::Pc pc{host};
    test_support::RecordingBus bus{pc};
    machine::Machine machine{bus};
    std::unique_ptr<intro::IntroData> data =
        std::make_unique<intro::IntroData>(intro::starting_values());
    std::unique_ptr<intro::WorkAreas> work = std::make_unique<intro::WorkAreas>();
    intro::Intro in{*data, *work, machine};

    Stage() { pc.load_program(data.get(), sizeof *data); }

    // A picture in which no pixel is colour 0, the colour the mode set leaves, and a palette
    // that uses every component value 0..63.
    void fill_picture() {
        for (std::uint32_t i = 0; i < frame_size; ++i) {
            const std::uint32_t x = i % 320, y = i / 320;
            data->picture.pixels[i] = std::uint8_t(1 + (x * 7 + y * 13) % 255);
        }
        for (std::size_t i = 0; i < data->picture.palette.size(); ++i) {
            data->picture.palette[i] = std::uint8_t((i * 37) % 64);
        }
    }

    // Mode 13h and the picture palette, as start-up leaves them before the entry transition;
    // not recorded.
    void enter_graphics() {
        const bool was = bus.recording;
        bus.recording = false;
        machine.set_video_mode(machine::mode_graphics);
        machine.set_palette_range(0, 256, data->picture.palette.data());
        bus.recording = was;
    }

    // Runs `stage`, giving the refreshes presented and the virtual time it took.
    struct Length {
        std::int64_t refreshes;
        vpc::Nanos time;
    };
    template <class F>
    Length measure(F&& stage) {
        const std::int64_t r0 = host.refreshes;
        const vpc::Nanos t0 = pc.now();
        stage();
        return {host.refreshes - r0, pc.now() - t0};
    }

    std::vector<std::uint8_t> dac() const { return {pc.dac().rgb.begin(), pc.dac().rgb.end()}; }

    std::size_t count(bool (*match)(const Op&)) const {
        std::size_t n = 0;
        for (const Op& op : bus.events) n += match(op) ? 1 : 0;
        return n;
    }
};

}  // namespace transitions_test
