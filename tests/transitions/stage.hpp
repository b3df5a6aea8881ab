// A fresh virtual PC with one data set and work areas, for running a single transition, and a
// Bus that forwards to the PC, records every operation and lets a test look at the machine
// just before an operation reaches it.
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

namespace transitions_test {

struct Op {
    enum class Kind { in, poll, out, interrupt, cli, sti, halt, read, write };
    Kind kind;
    std::uint16_t port = 0;    // port, or interrupt vector
    std::uint32_t value = 0;   // value written, poll mask, AX, or linear address
    std::uint32_t length = 0;  // bytes of a memory access
    vpc::Nanos time = 0;
    bool interrupts_enabled = true;
};

inline constexpr std::uint16_t input_status = 0x3DA;
inline constexpr std::uint16_t dac_read_index = 0x3C7;
inline constexpr std::uint16_t dac_write_index = 0x3C8;
inline constexpr std::uint16_t dac_data = 0x3C9;
inline constexpr std::uint32_t frame_buffer = 0xA0000;
inline constexpr std::uint32_t frame_size = 64000;

class ProbeBus final : public machine::Bus {
  public:
    explicit ProbeBus(vpc::Pc& pc) : pc_(pc) {}

    std::vector<Op> ops;
    bool recording = true;
    // Called with each operation before it reaches the PC.
    std::function<void(const Op&)> before;

    std::uint8_t in(std::uint16_t port) override {
        note(Op::Kind::in, port, 0, 0);
        return pc_.in(port);
    }
    void out(std::uint16_t port, std::uint8_t value) override {
        note(Op::Kind::out, port, value, 0);
        pc_.out(port, value);
    }
    std::uint8_t poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) override {
        note(Op::Kind::poll, port, mask, 0);
        return pc_.poll(port, mask, expected);
    }
    void interrupt(std::uint8_t vector, machine::Registers& r) override {
        note(Op::Kind::interrupt, vector, r.ax, 0);
        pc_.interrupt(vector, r);
    }
    void disable_interrupts() override {
        note(Op::Kind::cli, 0, 0, 0);
        pc_.disable_interrupts();
    }
    void enable_interrupts() override {
        note(Op::Kind::sti, 0, 0, 0);
        pc_.enable_interrupts();
    }
    void halt() override {
        note(Op::Kind::halt, 0, 0, 0);
        pc_.halt();
    }
    void read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) override {
        note(Op::Kind::read, 0, linear, n);
        pc_.read_memory(linear, dst, n);
    }
    void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) override {
        note(Op::Kind::write, 0, linear, n);
        pc_.write_memory(linear, src, n);
    }
    void ram_work(std::uint32_t bytes) override { pc_.ram_work(bytes); }
    machine::FarPtr program_address(const void* host) override { return pc_.program_address(host); }
    machine::FarPtr native_entry(machine::InterruptHandler h, void* context) override {
        return pc_.native_entry(h, context);
    }

  private:
    void note(Op::Kind kind, std::uint16_t port, std::uint32_t value, std::uint32_t length) {
        if (!recording) return;
        const Op op{kind, port, value, length, pc_.now(), pc_.interrupts_enabled()};
        if (before) before(op);
        ops.push_back(op);
    }
    vpc::Pc& pc_;
};

struct CountingHost : vpc::Host {
    std::int64_t refreshes = 0;
    std::function<void(const vpc::Frame&)> on_frame;
    void present(const vpc::Frame& f) override {
        ++refreshes;
        if (on_frame) on_frame(f);
    }
};

inline bool is_retrace_wait(const Op& op) {
    return op.kind == Op::Kind::poll && op.port == input_status;
}
inline bool is_frame_write(const Op& op) {
    return op.kind == Op::Kind::write && op.value >= frame_buffer &&
           op.value < frame_buffer + frame_size;
}
// The start of read_palette: the read index set to entry 0.
inline bool is_palette_read(const Op& op) {
    return op.kind == Op::Kind::out && op.port == dac_read_index && op.value == 0;
}
inline bool is_palette_write_start(const Op& op) {
    return op.kind == Op::Kind::out && op.port == dac_write_index;
}

// One machine with a data set, ready to run one stage. The program memory is mapped, so the
// picture and the font work copy are reached as the intro reaches them.
struct Stage {
    CountingHost host;
    vpc::Pc pc{host};
    ProbeBus bus{pc};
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
        for (const Op& op : bus.ops) n += match(op) ? 1 : 0;
        return n;
    }
};

}  // namespace transitions_test
