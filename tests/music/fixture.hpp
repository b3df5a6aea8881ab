// A fresh virtual PC with a data set, work areas and machine services, for driving the
// sequencer tick by tick and seeing what the speaker does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "intro/context.hpp"
#include "machine/machine.hpp"
#include "machine/virtual/pc.hpp"
#include "music/sequencer.hpp"
#include "tests/music/tune.hpp"

namespace music_test {

// Every speaker event, with the interrupt 1Ch vector as it stood at that moment.
struct SpeakerHost : vpc::Host {
    const vpc::Pc* pc = nullptr;
    struct Seen {
        vpc::SpeakerEvent event;
        std::uint32_t tick_vector;
    };
    std::vector<Seen> seen;
    void speaker(const vpc::SpeakerEvent& e) override {
        seen.push_back(Seen{e, pc ? pc->vector(0x1C) : 0});
    }
};

// What the speaker plays after a tick: sounding (gate and data set) and the divisor loaded.
struct Heard {
    bool sounding;
    std::uint16_t divisor;
    bool operator==(const Heard&) const = default;
};

struct Sequencer {
    SpeakerHost host;
    vpc::Pc pc{host};
    std::unique_ptr<intro::IntroData> data =
        std::make_unique<intro::IntroData>(intro::starting_values());
    std::unique_ptr<intro::WorkAreas> work = std::make_unique<intro::WorkAreas>();
    machine::Machine machine{pc};
    intro::Intro in{*data, *work, machine};

    Sequencer() {
        host.pc = &pc;
        pc.load_program(data.get(), sizeof *data);
    }
    // Loads `notes` as the Song, takes its count and switches the music on.
    void play(const std::vector<tune_data::Note>& notes) {
        tune_data::write_song(data->song, notes);
        music::init_song(in);
        data->music_on = 1;
    }
    // One tick as the timer interrupt runs it: with interrupts disabled.
    Heard tick() {
        machine.disable_interrupts();
        music::music_tick(in);
        machine.enable_interrupts();
        return Heard{(pc.port_b() & 0x03) == 0x03, pc.pit().divisor};
    }
    std::vector<Heard> ticks(int n) {
        std::vector<Heard> h;
        for (int i = 0; i < n; ++i) h.push_back(tick());
        return h;
    }
    // The music command with 0 or 1: one store of music_on.
    void command_switch(std::uint8_t value) { data->music_on = value; }
    // The music command with 2: speaker off, then note_index, then music_on, each one store.
    void command_restart() {
        machine.speaker_off();
        work->music.note_index = 0xFFFF;
        data->music_on = 1;
    }
};

// The divisor that set_tone loads for hz: the PIT input clock over the tone, rounded down.
constexpr std::uint16_t divisor_for(std::uint32_t hz) {
    return std::uint16_t(1193180 / hz);
}

}  // namespace music_test
