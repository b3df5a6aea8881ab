// The virtual PC: a board that owns its devices (VGA with its DAC, PIT channel 2 and the
// speaker port, the BIOS keyboard buffer and tick count, the interrupt vectors) and one
// virtual clock. It implements the Bus that the machine services drive.
//
// Time moves only through the cost of operations and through waits, which jump the clock to
// the moment their condition holds. Hardware interrupts (the BIOS tick, keys arriving) run
// between operations, never inside one, and wait while the interrupt flag is clear.
//
// Port map:
//   42h, 43h          PIT channel 2 and control word        (pit.hpp)
//   61h               system port B, speaker gate and data  (pit.hpp)
//   3C4h/3C5h         sequencer                             (vga.hpp)
//   3C7h/3C8h/3C9h    DAC                                   (dac.hpp)
//   3CEh/3CFh         graphics controller                   (vga.hpp)
//   3D4h/3D5h         CRT controller                        (vga.hpp)
//   3DAh              input status 1                        (computed from the clock)
//   anything else     reads FFh, ignores writes
//
// Memory map (linear):
//   00400h..004FFh    BIOS data area (tick count at 46Ch, midnight flag at 470h)
//   10000h..          the program's own memory, where load_program mapped it
//   A0000h..AFFFFh    mode 13h frame buffer, or plane 2 during font access
//   B8000h..BFFFFh    text cells
//   C0000h..C7FFFh    video BIOS ROM with its character sets
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/bus.hpp"
#include "machine/virtual/dac.hpp"
#include "machine/virtual/keyboard.hpp"
#include "machine/virtual/pit.hpp"
#include "machine/virtual/start_program.hpp"
#include "machine/virtual/timing.hpp"
#include "machine/virtual/vga.hpp"

namespace vpc {

// What the monitor shows for one refresh, handed over at the start of its vertical retrace.
// The pointers stay valid until the next call into the PC.
struct Frame {
    enum class Kind : std::uint8_t { graphics, text, blank };
    Kind kind = Kind::blank;
    VideoMode mode = VideoMode::text;  // the mode in force, also while blanked
    std::int64_t index = 0;            // refresh number since power-on
    Nanos time = 0;
    const std::uint8_t* dac = nullptr;            // 768 six-bit components
    const std::uint8_t* pixels = nullptr;         // graphics: 64000 bytes
    const std::uint8_t* cells = nullptr;          // text: 80 x 25 character/attribute pairs
    const std::uint8_t* font = nullptr;           // text: plane 2, 32 bytes a glyph
    const std::uint8_t* attribute_map = nullptr;  // text: 16 entries, attribute -> DAC entry
    std::uint16_t cursor = 0xFFFF;                // text: cursor cell, FFFFh when hidden
};

// A change of the speaker's inputs: port 61h bits 0-1 or a new channel 2 count.
struct SpeakerEvent {
    Nanos time = 0;
    std::uint8_t port_b = 0;    // bits 0 (gate) and 1 (data) of port 61h
    std::uint16_t divisor = 0;  // channel 2 count in force; 0 stands for 65536
    bool reloaded = false;      // this event loaded a new count
};

// The front end's side: it is told of each refresh and speaker change, and of the program's
// output, and may add keys or stop the machine from within these calls.
class Host {
  public:
    virtual ~Host() = default;
    virtual void present(const Frame&) {}
    virtual void speaker(const SpeakerEvent&) {}
    virtual void standard_output(std::uint8_t) {}
    // Called when the program waits for a key with none in the buffer or scheduled: the host
    // may add keys. Virtual time then moves on by one refresh.
    virtual void idle() {}
};

// Thrown through the program when the machine is stopped (time limit or the host's request);
// the front end catches it around the program's entry.
struct PowerOff {};

class Pc final : public machine::Bus {
  public:
    explicit Pc(Host& host);

    // The start screen (the DOS prompt that lists and starts the program) names this
    // program; call before the program runs.
    void show_start_program(const StartProgram& program);
    // Maps the program's own memory (its data) at linear 10000h.
    void load_program(void* base, std::uint32_t size);
    // Keys arrive at virtual times (ASCII in the low byte, scan code in the high byte).
    void schedule_key(Nanos at, std::uint16_t key);
    // Adds a key now (for front ends that feed live keys from within Host calls).
    void type_key(std::uint16_t key);
    // The clock stops the program once it reaches this time.
    void set_time_limit(Nanos limit) {
        time_limit_ = limit;
        update_next_stop();
    }
    Nanos time_limit() const { return time_limit_; }
    void request_stop() {
        stop_requested_ = true;
        update_next_stop();
    }

    Nanos now() const { return now_; }
    bool terminated() const { return terminated_; }
    std::uint8_t exit_code() const { return exit_code_; }
    bool interrupts_enabled() const { return interrupt_flag_; }
    std::int64_t ticks_run() const { return ticks_run_; }
    std::uint32_t tick_count() const;
    const Vga& vga() const { return vga_; }
    Vga& vga() { return vga_; }
    const Dac& dac() const { return dac_; }
    const Pit& pit() const { return pit_; }
    std::uint8_t port_b() const { return port_b_.value; }
    const KeyBuffer& keys() const { return keys_; }
    std::uint32_t vector(std::uint8_t n) const { return vectors_[n]; }
    // The frame that the monitor would show now.
    Frame current_frame() const;

    // machine::Bus
    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    void in_string(std::uint16_t port, std::uint8_t* dst, std::uint32_t n) override;
    void out_string(std::uint16_t port, const std::uint8_t* src, std::uint32_t n) override;
    std::uint8_t poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) override;
    void interrupt(std::uint8_t vector, machine::Registers& r) override;
    void disable_interrupts() override;
    void enable_interrupts() override;
    void halt() override;
    void read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) override;
    void write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) override;
    void write_memory_strided(std::uint32_t linear, std::uint32_t stride, const std::uint8_t* src,
                              std::uint32_t src_stride, std::uint32_t count) override;
    void ram_work(std::uint32_t bytes) override;
    machine::FarPtr program_address(const void* host) override;
    machine::FarPtr native_entry(machine::InterruptHandler handler, void* context) override;

  private:
    struct NativeEntry {
        machine::InterruptHandler handler = nullptr;
        void* context = nullptr;
    };
    struct ScheduledKey {
        Nanos at;
        std::uint16_t key;
    };

    // Moves the clock on by `cost`, presenting every refresh whose retrace starts on the way
    // and noting every tick and key that comes due.
    // Most operations pass no event: one comparison against the earliest of them, inline; the
    // rest (and its stack frame) only when one is reached.
    void advance(Nanos cost) {
        now_ += cost;
        if (now_ >= next_stop_) reach_events();
    }
    void reach_events();
    void advance_to(Nanos t) {
        if (t > now_) advance(t - now_);
    }
    // Runs the hardware interrupts that are due, if the interrupt flag allows.
    // Runs the ticks that are due once interrupts are enabled; nearly always there is none.
    void service_interrupts() {
        if (pending_ticks_ > 0) run_pending_ticks();
    }
    void run_pending_ticks();
    // The earliest time at which advance has more to do than move the clock.
    void update_next_stop();
    void run_timer_interrupt();
    void present(std::int64_t frame_index, Nanos at);
    Nanos next_event_time() const;

    void bios_video(machine::Registers& r);
    void bios_keyboard(machine::Registers& r);
    void dos(machine::Registers& r);
    void set_mode(VideoMode mode);
    void speaker_changed(bool reloaded);
    void power_on_screen(const StartProgram& program);

    std::uint8_t* memory_at(std::uint32_t linear, std::uint32_t& run, Nanos& byte_cost, bool write,
                            bool& video);

    Host& host_;
    Nanos now_ = 0;
    Nanos time_limit_ = INT64_MAX;
    bool stop_requested_ = false;
    std::int64_t next_frame_ = 0;  // next refresh to present
    std::int64_t next_tick_ = 1;   // next BIOS tick to come due
    // Their times, kept because each takes a 128-bit division to compute.
    Nanos next_frame_at_ = retrace_start(0);
    Nanos next_tick_at_ = tick_time(1);
    Nanos next_stop_ = retrace_start(0);
    std::int64_t pending_ticks_ = 0;  // due but not yet run (interrupts disabled)
    std::int64_t ticks_run_ = 0;
    bool interrupt_flag_ = true;
    bool in_interrupt_ = false;
    bool terminated_ = false;
    std::uint8_t exit_code_ = 0;

    Vga vga_;
    Dac dac_;
    Pit pit_;
    SystemPortB port_b_;
    KeyBuffer keys_;
    std::vector<ScheduledKey> scheduled_keys_;  // sorted by time; filled before the run
    std::size_t next_key_ = 0;
    std::array<std::uint8_t, 256> bios_data_{};  // 0040:0000
    std::array<std::uint32_t, 256> vectors_{};
    std::array<NativeEntry, 8> native_entries_{};
    std::size_t native_count_ = 0;
    std::uint8_t* program_ = nullptr;
    std::uint32_t program_size_ = 0;
    std::array<std::uint8_t, 0x8000> video_rom_{};
};

// Where the video ROM keeps its character sets (segment C000h).
inline constexpr std::uint16_t video_rom_segment = 0xC000;
inline constexpr std::uint16_t rom_offset_8x8 = 0x4000;
inline constexpr std::uint16_t rom_offset_8x14 = 0x4400;
inline constexpr std::uint16_t rom_offset_8x16 = 0x5200;
inline constexpr std::uint32_t program_base = 0x10000;

}  // namespace vpc
