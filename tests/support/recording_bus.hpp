// A Bus that forwards to a virtual PC and records what the program did through it, for tests
// that check the order and form of machine operations; `before`, when set, is called with each
// operation just before it reaches the PC, so a test can look at the machine at that moment.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "machine/bus.hpp"
#include "machine/virtual/pc.hpp"

namespace test_support {

struct BusEvent {
    enum class Kind { in, poll, out, interrupt, cli, sti, halt, read, write };
    Kind kind;
    std::uint16_t port_or_vector = 0;  // port, or interrupt vector
    std::uint32_t value = 0;   // value written, poll mask, AX of an interrupt, or linear address
    std::uint32_t length = 0;  // bytes of a memory access
    vpc::Nanos time = 0;       // virtual time when the operation began
    bool interrupts_enabled = true;  // the flag when the operation began
};

class RecordingBus final : public machine::Bus {
  public:
    explicit RecordingBus(vpc::Pc& pc) : pc_(pc) {}

    std::vector<BusEvent> events;
    bool recording = true;
    std::function<void(const BusEvent&)> before;

    std::uint8_t in(std::uint16_t port) override {
        note(BusEvent::Kind::in, port, 0, 0);
        return pc_.in(port);
    }
    void out(std::uint16_t port, std::uint8_t value) override {
        note(BusEvent::Kind::out, port, value, 0);
        pc_.out(port, value);
    }
    std::uint8_t poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) override {
        note(BusEvent::Kind::poll, port, mask, 0);
        return pc_.poll(port, mask, expected);
    }
    void interrupt(std::uint8_t vector, machine::Registers& r) override {
        note(BusEvent::Kind::interrupt, vector, r.ax, 0);
        pc_.interrupt(vector, r);
    }
    void disable_interrupts() override {
        note(BusEvent::Kind::cli, 0, 0, 0);
        pc_.disable_interrupts();
    }
    void enable_interrupts() override {
        note(BusEvent::Kind::sti, 0, 0, 0);
        pc_.enable_interrupts();
    }
    void halt() override {
        note(BusEvent::Kind::halt, 0, 0, 0);
        pc_.halt();
    }
    void read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) override {
        note(BusEvent::Kind::read, 0, linear, n);
        pc_.read_memory(linear, dst, n);
    }
    void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) override {
        note(BusEvent::Kind::write, 0, linear, n);
        pc_.write_memory(linear, src, n);
    }
    void ram_work(std::uint32_t bytes) override { pc_.ram_work(bytes); }
    machine::FarPtr program_address(const void* host) override { return pc_.program_address(host); }
    machine::FarPtr native_entry(machine::InterruptHandler h, void* context) override {
        return pc_.native_entry(h, context);
    }

  private:
    void note(BusEvent::Kind kind, std::uint16_t port, std::uint32_t value, std::uint32_t length) {
        if (!recording) return;
        const BusEvent e{kind, port, value, length, pc_.now(), pc_.interrupts_enabled()};
        if (before) before(e);
        events.push_back(e);
    }
    vpc::Pc& pc_;
};

}  // namespace test_support
