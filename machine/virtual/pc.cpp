/*
 * Runs a PC on a virtual clock counted in nanoseconds. Port accesses, memory transfers and BIOS or
 * DOS calls take effect on the emulated devices and then charge their cost to the clock.
 * reach_events turns the time that has passed into refreshes, timer ticks and scheduled keys,
 * earliest first. A tick is only counted when it falls due; its handler runs later, once
 * interrupts are enabled and no other handler is active. The host receives frames, speaker changes
 * and standard output, and a time limit or stop request ends the run by throwing PowerOff.
 */
#include "machine/virtual/pc.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "machine/virtual/bios_tables.hpp"
#include "machine/virtual/cost_model.hpp"
#include "machine/virtual/rom_fonts.hpp"

namespace vpc {
namespace {

constexpr std::uint32_t bios_data_base = 0x400;
constexpr std::uint32_t tick_offset = 0x6C;
constexpr std::uint32_t midnight_offset = 0x70;
constexpr std::uint32_t video_mode_offset = 0x49;
constexpr std::uint32_t ticks_per_day = 0x1800B0;  // the BIOS's count at midnight
// The vector that all interrupts start with. Its segment differs from native_segment, so
// run_timer_interrupt calls no handler for it.
constexpr std::uint32_t bios_iret = machine::far_ptr(0xF000, 0xFF53);
// A far pointer with this segment is not a memory address: its offset is an index into
// native_entries_.
constexpr std::uint16_t native_segment = 0xF100;
constexpr std::uint8_t status_retrace = 0x08;
constexpr std::uint8_t status_display_disabled = 0x01;

// Assembles the value byte by byte, so it does not depend on the host's byte order: B0 00 18 00
// reads as 0x1800B0.
std::uint32_t read_le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
void write_le32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

Pc::Pc(Host& host) : host_(host) {
    vectors_.fill(bios_iret);
    std::memcpy(video_rom_.data() + rom_offset_8x8, vpc::rom_font_8x8.data(),
                vpc::rom_font_8x8.size());
    std::memcpy(video_rom_.data() + rom_offset_8x14, vpc::rom_font_8x14.data(),
                vpc::rom_font_8x14.size());
    std::memcpy(video_rom_.data() + rom_offset_8x16, vpc::rom_font_8x16.data(),
                vpc::rom_font_8x16.size());
    // The mode set has to come first: it fills the cells with spaces and grey attributes, and
    // power_on_screen then writes characters over them without clearing anything itself.
    set_mode(VideoMode::text);
    power_on_screen(StartProgram{});
}

// Charges no virtual time: the cost of a mode set is added in bios_video, not in set_mode.
void Pc::show_start_program(const StartProgram& program) {
    set_mode(VideoMode::text);
    power_on_screen(program);
}

// Keeps the pointer and copies nothing, so the memory must stay valid while the machine can access
// it. The size is cut so that the program area ends below video memory at A0000h.
void Pc::load_program(void* base, std::uint32_t size) {
    program_ = static_cast<std::uint8_t*>(base);
    program_size_ = std::min<std::uint32_t>(size, 0xA0000 - program_base);
}

// Keeps the undelivered keys sorted by time. The search starts at next_key_, so delivered entries
// never move and the index stays right. upper_bound places a key after others of the same time:
// with 10, 20, 20 waiting, another 20 goes last and typing order holds. The new key may be due
// before the stop computed earlier, hence the update at the end.
void Pc::schedule_key(Nanos at, std::uint16_t key) {
    auto pos =
        std::upper_bound(scheduled_keys_.begin() + std::ptrdiff_t(next_key_), scheduled_keys_.end(),
                         at, [](Nanos t, const ScheduledKey& k) { return t < k.at; });
    scheduled_keys_.insert(pos, ScheduledKey{at, key});
    update_next_stop();
}

// Goes straight into the BIOS buffer, past the schedule and without charging time. The result of
// push is dropped, so a key typed into a full buffer vanishes silently.
void Pc::type_key(std::uint16_t key) {
    keys_.push(key);
}

// The BIOS data area holds the only copy of the count, so a program that writes to 0040:006Ch
// changes what this returns.
std::uint32_t Pc::tick_count() const {
    return read_le32(bios_data_.data() + tick_offset);
}

// ---------------------------------------------------------------------------------------
// Time

Nanos Pc::next_event_time() const {
    // Refreshes are left out because they raise no interrupt; halt and poll sleep until this time.
    // update_next_stop does include them, since the clock must still stop there to present a
    // frame.
    Nanos t = next_tick_at_;
    if (next_key_ < scheduled_keys_.size()) t = std::min(t, scheduled_keys_[next_key_].at);
    return t;
}

void Pc::reach_events() {
    // If the clock has jumped past the time limit, events later than the limit do not happen; one
    // exactly at the limit still does.
    const Nanos horizon = std::min(now_, time_limit_);
    for (;;) {
        const Nanos frame_at = next_frame_at_;
        const Nanos tick_at = next_tick_at_;
        const Nanos key_at =
            next_key_ < scheduled_keys_.size() ? scheduled_keys_[next_key_].at : INT64_MAX;
        const Nanos t = std::min({frame_at, tick_at, key_at});
        if (t > horizon) break;
        // When several events share an instant, one is taken per pass in the order frame, tick,
        // key. The others remain due and are picked up by the next passes.
        if (t == frame_at) {
            // The frame counters already point to the next refresh when the host is called, while
            // the host receives the number and time of this one.
            next_frame_at_ = retrace_start(next_frame_ + 1);
            present(next_frame_++, frame_at);
        } else if (t == tick_at) {
            // Only counted here, because the program may have interrupts disabled. Ticks that fall
            // due in the meantime add up instead of being lost.
            ++pending_ticks_;
            next_tick_at_ = tick_time(++next_tick_);
        } else {
            // The keyboard interrupt puts the key into the buffer as it arrives.
            keys_.push(scheduled_keys_[next_key_++].key);
        }
    }
    // Thrown after the loop, so that the refreshes up to the limit have reached the host first.
    if (now_ >= time_limit_ || stop_requested_) throw PowerOff{};
    update_next_stop();
}

// Must run again whenever one of its inputs changes. A stop request gives INT64_MIN, which lies
// before any clock reading, so the stop counts as already due.
void Pc::update_next_stop() {
    Nanos t = std::min({next_frame_at_, next_tick_at_, time_limit_});
    if (next_key_ < scheduled_keys_.size()) t = std::min(t, scheduled_keys_[next_key_].at);
    next_stop_ = stop_requested_ ? INT64_MIN : t;
}

void Pc::run_pending_ticks() {
    // A handler takes time, and more ticks can fall due while it runs; the loop then runs them one
    // after another. in_interrupt_ prevents nesting even if the handler enables interrupts itself.
    while (pending_ticks_ > 0 && interrupt_flag_ && !in_interrupt_) {
        --pending_ticks_;
        run_timer_interrupt();
    }
}

// IRQ 0: INT 08h counts the tick in the BIOS data area and calls INT 1Ch, all with
// interrupts disabled; the IRET at its end enables them again.
void Pc::run_timer_interrupt() {
    in_interrupt_ = true;
    interrupt_flag_ = false;
    std::uint32_t count = tick_count() + 1;
    // The count runs from 0 to 0x1800AF. The next tick wraps it to 0 and sets the midnight flag at
    // 0040:0070h.
    if (count >= ticks_per_day) {
        count = 0;
        bios_data_[midnight_offset] = 1;
    }
    write_le32(bios_data_.data() + tick_offset, count);
    ++ticks_run_;
    advance(cost::timer_interrupt);
    // Read on each tick, so a handler installed through DOS function 25h takes effect at the next
    // one. Only pointers made by native_entry are called; any other vector value is passed over.
    const std::uint32_t v = vectors_[0x1C];
    if ((v >> 16) == native_segment && (v & 0xFFFF) < native_count_) {
        const NativeEntry& e = native_entries_[v & 0xFFFF];
        e.handler(e.context);
    }
    interrupt_flag_ = true;
    in_interrupt_ = false;
}

void Pc::present(std::int64_t frame_index, Nanos at) {
    Frame f = current_frame();
    // Replaces what current_frame filled in: the clock may already be past this refresh, and the
    // host needs the refresh's own time.
    f.index = frame_index;
    f.time = at;
    host_.present(f);
}

// The pointers lead into the live machine state, not to copies, so a host that wants to keep a
// picture must copy it before the machine runs on. A cursor of 0xFFFF means that none is shown. A
// blanked screen has no pixel or cell pointers set.
Frame Pc::current_frame() const {
    Frame f;
    f.index = next_frame_;
    f.time = now_;
    f.dac = dac_.rgb.data();
    f.mode = vga_.mode;
    if (vga_.screen_blanked()) {
        f.kind = Frame::Kind::blank;
    } else if (vga_.mode == VideoMode::graphics) {
        f.kind = Frame::Kind::graphics;
        f.pixels = vga_.frame_buffer.data();
    } else {
        f.kind = Frame::Kind::text;
        f.cells = vga_.text_cells.data();
        f.font = vga_.plane2.data();
        f.attribute_map = vga_.attribute_map.data();
        f.cursor = vga_.cursor_visible() ? vga_.cursor_location() : 0xFFFF;
    }
    return f;
}

// ---------------------------------------------------------------------------------------
// Ports

std::uint8_t Pc::in(std::uint16_t port) {
    // What a read from a port without a case below returns.
    std::uint8_t v = 0xFF;
    switch (port) {
        case 0x61:
            v = port_b_.value & 0x0F;
            break;
        case 0x3C4:
            v = vga_.read_3c4();
            break;
        case 0x3C5:
            v = vga_.read_3c5();
            break;
        case 0x3C7:
            v = dac_.read_3c7();
            break;
        case 0x3C8:
            v = dac_.read_3c8();
            break;
        case 0x3C9:
            v = dac_.read_3c9();
            break;
        case 0x3CE:
            v = vga_.read_3ce();
            break;
        case 0x3CF:
            v = vga_.read_3cf();
            break;
        case 0x3D5:
            v = vga_.read_3d5();
            break;
        case 0x3DA: {
            // Status bits are computed from the beam position at the moment of the read.
            const std::int64_t dot = dots_at(now_) % dots_per_frame;
            const std::int64_t line = dot / dots_per_line;
            v = 0;
            if (dot >= retrace_start_dot && dot < retrace_end_dot) v |= status_retrace;
            if (line >= 400 || dot % dots_per_line >= 640) v |= status_display_disabled;
            break;
        }
        default:
            break;
    }
    // The value was sampled before the time is charged, so a tick handler that runs at the end of
    // the access cannot alter what the caller gets.
    advance(cost::port_read);
    service_interrupts();
    return v;
}

void Pc::out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case 0x42:
            if (pit_.write_42(value)) speaker_changed(true);
            break;
        case 0x43:
            pit_.write_43(value);
            break;
        case 0x61: {
            // Bits 0 and 1 are the timer gate and the speaker data line. Only a change in them is
            // reported: 03h to 07h is silent, 00h to 03h is an event.
            const std::uint8_t before = port_b_.value & 0x03;
            port_b_.value = value & 0x0F;
            if ((port_b_.value & 0x03) != before) speaker_changed(false);
            break;
        }
        case 0x3C4:
            vga_.write_3c4(value);
            break;
        case 0x3C5:
            vga_.write_3c5(value);
            break;
        case 0x3C7:
            dac_.write_3c7(value);
            break;
        case 0x3C8:
            dac_.write_3c8(value);
            break;
        case 0x3C9:
            dac_.write_3c9(value);
            break;
        case 0x3CE:
            vga_.write_3ce(value);
            break;
        case 0x3CF:
            vga_.write_3cf(value);
            break;
        case 0x3D4:
            vga_.write_3d4(value);
            break;
        case 0x3D5:
            vga_.write_3d5(value);
            break;
        default:
            break;
    }
    // The device has already changed, so a refresh that falls within the access shows the new
    // state.
    advance(cost::port_write);
    service_interrupts();
}

// The string forms are the single accesses one after another (each with its time and the
// interrupts that fall between them), without a call through the Bus for each byte.
void Pc::in_string(std::uint16_t port, std::uint8_t* dst, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) dst[i] = Pc::in(port);
}

void Pc::out_string(std::uint16_t port, const std::uint8_t* src, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) Pc::out(port, src[i]);
}

void Pc::speaker_changed(bool reloaded) {
    SpeakerEvent e;
    e.time = now_;
    e.port_b = port_b_.value & 0x03;
    e.divisor = pit_.divisor;
    e.reloaded = reloaded;
    host_.speaker(e);
}

// A polling loop: the clock jumps to the read that first sees the condition. Only the
// retrace and display bits of 3DAh change by themselves; any other port can change only
// through an interrupt, so the loop sleeps from one interrupt to the next.
std::uint8_t Pc::poll(std::uint16_t port, std::uint8_t mask, std::uint8_t expected) {
    for (;;) {
        // Taken before the read, because the read itself advances the clock; the loop's reads are
        // spaced from this instant.
        const Nanos start = now_;
        const std::uint8_t v = in(port);
        if ((v & mask) == expected) return v;
        // Interrupts come between the loop's reads, at their own time.
        Nanos target = next_event_time();
        if (port == 0x3DA && mask == status_retrace && expected == status_retrace) {
            target = std::min(target, retrace_start(next_retrace_frame(now_)));
        }
        // Reads come one port-read time apart; the one at or after the target sees it.
        const Nanos steps =
            (std::max<Nanos>(target - start, 0) + cost::port_read - 1) / cost::port_read;
        // Rounds up to whole reads: with a target 2,500 ns after start and 1,000 ns per read,
        // steps is 3 and the next read begins at 3,000 ns. The minimum of one step stands for the
        // read just made.
        advance_to(start + std::max<Nanos>(steps, 1) * cost::port_read);
        service_interrupts();
    }
}

void Pc::disable_interrupts() {
    interrupt_flag_ = false;
    advance(cost::flag_change);
}

// Ticks that were counted while interrupts were disabled can run from here on.
void Pc::enable_interrupts() {
    interrupt_flag_ = true;
    advance(cost::flag_change);
    service_interrupts();
}

// With interrupts disabled nothing could wake a real processor; the virtual one wakes at the
// next tick all the same, so a faulty caller cannot stop the clock.
void Pc::halt() {
    // A tick that is already waiting wakes the processor at once. Without this the clock would
    // jump on to the next event although an interrupt was due.
    if (pending_ticks_ > 0 && interrupt_flag_) {
        service_interrupts();
        return;
    }
    advance_to(next_event_time());
    service_interrupts();
}

// Charges the time of a block move without moving any data: 64,000 bytes take 1.92 ms.
void Pc::ram_work(std::uint32_t bytes) {
    advance(Nanos(bytes) * cost::ram_byte);
    service_interrupts();
}

// ---------------------------------------------------------------------------------------
// Memory

std::uint8_t* Pc::memory_at(std::uint32_t linear, std::uint32_t& run, Nanos& byte_cost, bool write,
                            bool& video) {
    // Finds the host memory behind a linear address. run receives the number of bytes up to the
    // end of the region, so callers can copy in blocks. A null result means nothing answers there:
    // reads give 0xFF and writes are dropped, but run is still set and the time is still charged.
    video = false;
    byte_cost = cost::ram_byte;
    auto region = [&](std::uint32_t base, std::uint32_t size, std::uint8_t* mem) {
        run = base + size - linear;
        return mem ? mem + (linear - base) : nullptr;
    };
    if (linear >= bios_data_base && linear < bios_data_base + bios_data_.size()) {
        return region(bios_data_base, std::uint32_t(bios_data_.size()), bios_data_.data());
    }
    if (program_ && linear >= program_base && linear < program_base + program_size_) {
        return region(program_base, program_size_, program_);
    }
    if (linear >= 0xA0000 && linear < 0xB0000) {
        video = true;
        byte_cost = cost::video_byte;
        // What A0000h shows depends on the VGA registers: pixels in graphics mode, glyphs while
        // font access is open, otherwise nothing. Even then an access costs as much as video
        // memory.
        if (vga_.mode == VideoMode::graphics && vga_.memory_map() == 1) {
            return region(0xA0000, 0x10000, vga_.frame_buffer.data());
        }
        if (vga_.font_access()) return region(0xA0000, 0x10000, vga_.plane2.data());
        return region(0xA0000, 0x10000, nullptr);
    }
    if (linear >= 0xB8000 && linear < 0xC0000) {
        video = true;
        byte_cost = cost::video_byte;
        if (vga_.mode == VideoMode::text && vga_.memory_map() == 3) {
            return region(0xB8000, 0x8000, vga_.text_cells.data());
        }
        return region(0xB8000, 0x8000, nullptr);
    }
    if (linear >= 0xC0000 && linear < 0xC8000) {
        // The ROM can be read but not written: a write gets null and is discarded.
        return region(0xC0000, 0x8000, write ? nullptr : video_rom_.data());
    }
    // Unmapped: up to the next region that could hold memory.
    static constexpr std::uint32_t starts[] = {bios_data_base, program_base, 0xA0000,
                                               0xB8000,        0xC0000,      0x100000};
    // The starts are in ascending order, so the first one above the address ends the gap. From
    // B0000h the next is B8000h, a run of 8000h bytes. The comparison is strict, so an address
    // equal to a start moves on to the following one and run is never 0.
    std::uint32_t next = 0x100000;
    for (std::uint32_t s : starts) {
        if (s > linear) {
            next = s;
            break;
        }
    }
    if (program_ && linear < program_base) next = std::min(next, program_base);
    run = next - linear;
    // At 100000h the subtraction above gives 0, and a caller's loop would never advance.
    if (linear >= 0x100000) run = 1;
    return nullptr;
}

void Pc::read_memory(std::uint32_t linear, std::uint8_t* dst, std::uint32_t n) {
    while (n > 0) {
        std::uint32_t run = 0;
        Nanos byte_cost = 0;
        bool video = false;
        // Addresses wrap at 1 MB, as with 20 address lines: 100010h reads from 00010h.
        const std::uint8_t* src = memory_at(linear & 0xFFFFF, run, byte_cost, false, video);
        const std::uint32_t k = std::min(run, n);
        if (src) {
            std::memcpy(dst, src, k);
        } else {
            std::memset(dst, 0xFF, k);
        }
        advance(Nanos(k) * byte_cost);
        dst += k;
        linear += k;
        n -= k;
    }
    service_interrupts();
}

void Pc::write_memory(std::uint32_t linear, const std::uint8_t* src, std::uint32_t n) {
    while (n > 0) {
        std::uint32_t run = 0;
        Nanos byte_cost = 0;
        bool video = false;
        std::uint8_t* dst = memory_at(linear & 0xFFFFF, run, byte_cost, true, video);
        std::uint32_t k = std::min(run, n);
        if (video) {
            // A refresh that starts during the write shows the bytes written so far.
            const Nanos until = next_frame_at_ - now_;
            const Nanos fit = until / byte_cost;
            if (fit >= 1 && fit < Nanos(k)) k = std::uint32_t(fit);
        }
        if (dst) std::memcpy(dst, src, k);
        advance(Nanos(k) * byte_cost);
        src += k;
        linear += k;
        n -= k;
    }
    // Interrupts are served after the whole transfer, so a tick handler does not run in the middle
    // of a block.
    service_interrupts();
}

void Pc::write_memory_strided(std::uint32_t linear, std::uint32_t stride, const std::uint8_t* src,
                              std::uint32_t src_stride, std::uint32_t count) {
    // Each byte is a write of its own, so unlike in a block write, a tick handler can run between
    // two bytes.
    for (std::uint32_t i = 0; i < count; ++i)
        Pc::write_memory(linear + i * stride, src + i * src_stride, 1);
}

// Gives the smallest possible offset, 0 to 15: linear 12345h becomes 1234:0005. A pointer outside
// the loaded program is not reported as an error but yields the address of program_base.
machine::FarPtr Pc::program_address(const void* host) {
    const auto* p = static_cast<const std::uint8_t*>(host);
    std::uint32_t offset = 0;
    if (program_ && p >= program_ && p < program_ + program_size_) {
        offset = std::uint32_t(p - program_);
    }
    const std::uint32_t linear = program_base + offset;
    return machine::far_ptr(std::uint16_t(linear >> 4), std::uint16_t(linear & 0x0F));
}

// The same handler and context get the same pointer again, so repeated installation does not use
// up the table. When the table is full the result is bios_iret, which calls nothing.
machine::FarPtr Pc::native_entry(machine::InterruptHandler handler, void* context) {
    for (std::size_t i = 0; i < native_count_; ++i) {
        if (native_entries_[i].handler == handler && native_entries_[i].context == context) {
            return machine::far_ptr(native_segment, std::uint16_t(i));
        }
    }
    if (native_count_ == native_entries_.size()) return bios_iret;
    native_entries_[native_count_] = NativeEntry{handler, context};
    return machine::far_ptr(native_segment, std::uint16_t(native_count_++));
}

// ---------------------------------------------------------------------------------------
// BIOS and DOS

void Pc::interrupt(std::uint8_t vector, machine::Registers& r) {
    // Dispatches by number without looking at vectors_, so replacing vector 10h, 16h or 21h
    // through DOS does not redirect these calls. Other numbers cost a BIOS call and leave the
    // registers alone.
    switch (vector) {
        case 0x10:
            bios_video(r);
            break;
        case 0x16:
            bios_keyboard(r);
            break;
        case 0x21:
            dos(r);
            break;
        default:
            advance(cost::bios_call);
            break;
    }
    service_interrupts();
}

void Pc::bios_video(machine::Registers& r) {
    if (r.ah() == 0x00) {
        // Bit 7 is ignored: 93h acts like 13h and clears the screen too. Any mode other than 13h
        // becomes the text mode.
        const std::uint8_t mode = r.al() & 0x7F;
        if (mode == 0x13) {
            set_mode(VideoMode::graphics);
        } else {
            set_mode(VideoMode::text);
        }
        advance(cost::mode_set);
        return;
    }
    if (r.ax == 0x1130) {
        // Character set pointers: ES:BP, CX bytes a glyph, DL rows on screen - 1.
        std::uint16_t offset = 0;
        std::uint16_t height = 16;
        switch (r.bh()) {
            case 2:
                offset = rom_offset_8x14;
                height = 14;
                break;
            case 3:
                offset = rom_offset_8x8;
                height = 8;
                break;
            case 4:
                // The upper half of the 8x8 set: characters from 128 on, 1,024 bytes further along
                // at 8 bytes each.
                offset = rom_offset_8x8 + 128 * 8;
                height = 8;
                break;
            case 6:
                offset = rom_offset_8x16;
                height = 16;
                break;
            default:
                offset = 0;
                break;  // no such set: the start of the ROM
        }
        r.es = video_rom_segment;
        r.bp = offset;
        r.cx = height;
        r.dx = (r.dx & 0xFF00) | 24;
    }
    advance(cost::bios_call);
}

void Pc::bios_keyboard(machine::Registers& r) {
    advance(cost::bios_call);
    const std::uint8_t function = r.ah() & 0xEF;  // 10h/11h: the enhanced forms
    if (function == 0x01) {
        // The zero flag set means no key, and AX then keeps its old value. The key is only looked
        // at and stays in the buffer for function 00h.
        r.zero_flag = keys_.empty();
        if (!keys_.empty()) r.ax = keys_.peek();
        return;
    }
    if (function == 0x00) {
        // The BIOS waits with interrupts enabled until a key arrives.
        while (keys_.empty()) {
            // The host may type a key during this call. The check that follows takes it without
            // moving the clock.
            host_.idle();
            if (!keys_.empty()) break;
            const Nanos t =
                std::min(retrace_start(next_retrace_frame(now_ + 1)), next_event_time());
            // The wait needs interrupts enabled, but a caller that had disabled them gets its own
            // setting back after each round.
            const bool flag = interrupt_flag_;
            interrupt_flag_ = true;
            // At least 1 ns forward, so that the wait cannot stand still when the computed time is
            // not later than now.
            advance_to(std::max(t, now_ + 1));
            service_interrupts();
            interrupt_flag_ = flag;
        }
        r.ax = keys_.pop();
        r.zero_flag = false;
    }
}

void Pc::dos(machine::Registers& r) {
    advance(cost::dos_call);
    switch (r.ah()) {
        case 0x02:
            host_.standard_output(r.dl());
            break;
        case 0x25:
            vectors_[r.al()] = machine::far_ptr(r.ds, r.dx);
            break;
        case 0x35:
            r.es = std::uint16_t(vectors_[r.al()] >> 16);
            r.bx = std::uint16_t(vectors_[r.al()]);
            break;
        case 0x4C:
            // Only records the end and the exit code. The call returns like any other function,
            // and whoever runs the program has to act on terminated_.
            terminated_ = true;
            exit_code_ = r.al();
            break;
        default:
            break;
    }
}

void Pc::set_mode(VideoMode mode) {
    vga_.set_mode_registers(mode);
    if (mode == VideoMode::text) {
        for (std::size_t i = 0; i < vga_.text_cells.size(); i += 2) {
            vga_.text_cells[i] = 0x20;
            vga_.text_cells[i + 1] = 0x07;
        }
        vga_.plane2.fill(0);
        for (int c = 0; c < 256; ++c) {
            // Glyphs lie 32 bytes apart in plane 2 but 16 apart in the ROM font, so the lower half
            // of each slot stays zero. Character 65 goes from byte 1,040 to byte 2,080.
            std::memcpy(vga_.plane2.data() + c * 32, vpc::rom_font_8x16.data() + c * 16, 16);
        }
        dac_.rgb = text_mode_dac();
        bios_data_[video_mode_offset] = 0x03;
    } else {
        vga_.frame_buffer.fill(0);
        // The loaded font does not survive graphics mode; the next switch to text loads it again.
        vga_.plane2.fill(0);
        dac_.rgb = graphics_mode_dac();
        bios_data_[video_mode_offset] = 0x13;
    }
    // Also resets the component counters, so an entry left half written before the mode set cannot
    // shift the colours written after it.
    dac_.write_3c8(0);
}

namespace {

// 131072 as "131,072".
std::string with_commas(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, including it, are a multiple of three.
        // The test on i prevents a leading comma in numbers such as 131072.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string padded(std::string s, std::size_t width, bool right) {
    // Text that is too long is returned whole, not cut, and pushes the following columns to the
    // right.
    if (s.size() >= width) return s;
    return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

}  // namespace

void Pc::power_on_screen(const StartProgram& program) {
    // The listing's columns: name (8) and extension (3) as DOS pads them, size right-aligned.
    const std::string& name = program.name;
    const std::size_t dot = name.find('.');
    // Without a dot, find returns npos: the whole name becomes the base and the extension stays
    // empty.
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::string command = base;
    // The cast matters because tolower is undefined for negative values, which a char above 127
    // can be.
    for (char& c : command) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Has to agree with the 1,204 written out in the README line below, since the total adds it: a
    // program of 10,000 bytes gives 11,204.
    constexpr std::uint64_t readme_size = 1204;
    const std::string listing = padded(base, 8, false) + " " + padded(ext, 3, false) +
                                padded(with_commas(program.size), 13, true) + "  12-20-26  10:44p";
    const std::string total =
        "        2 file(s)" + padded(with_commas(program.size + readme_size), 13, true) + " bytes";
    const std::string prompt = "C:\\INTRO>" + command;
    const std::string lines[] = {
        "Virtual PC  640K memory  VGA  PC speaker",
        "",
        "C:\\>cd \\intro",
        "",
        "C:\\INTRO>dir",
        "",
        " Volume in drive C is MARQUEE",
        " Directory of C:\\INTRO",
        "",
        listing,
        "README   TXT        1,204  12-20-26  10:44p",
        total,
        "",
        prompt,
    };
    int row = 0;
    for (const std::string& line : lines) {
        for (std::size_t col = 0; col < line.size() && col < 80; ++col) {
            vga_.text_cells[(std::size_t(row) * 80 + col) * 2] = std::uint8_t(line[col]);
        }
        ++row;
    }
    // The banner in bright white on blue across the top row.
    for (int col = 0; col < 80; ++col) vga_.text_cells[col * 2 + 1] = 0x1F;
    // row is now the number of lines, 14, so the cursor stands at the start of the row below the
    // prompt, as if the command had just been entered. Cell 1,120 is 0460h: 04h goes to the high
    // register, 60h to the low one.
    const std::uint16_t cursor = std::uint16_t(row * 80);
    vga_.crtc[0x0E] = std::uint8_t(cursor >> 8);
    vga_.crtc[0x0F] = std::uint8_t(cursor);
}

}  // namespace vpc
