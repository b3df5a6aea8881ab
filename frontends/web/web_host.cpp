// The web host of the virtual PC: the intro on the page's canvas, its sound through the
// page's audio worklet, the page's keys as BIOS keys. The page (page.js) drives it through
// the mq_* entry points and answers the host's js_* calls.
//
// The session runs the intro to its end without returning, so present() waits for the
// page's next animation frame by suspending the program (ASYNCIFY): virtual time follows the
// animation clock, by the same pacer as the window player's. The host never stops the
// machine from outside (the build has no exceptions to unwind the program with): a run
// always goes to the intro's own end.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver/driver.hpp"
#include "frontends/audio_queue.hpp"
#include "frontends/final_screen.hpp"
#include "frontends/pacer.hpp"
#include "frontends/picture.hpp"
#include "frontends/session.hpp"
#include "frontends/viewport.hpp"
#include "frontends/web/web_keys.hpp"
#include "intro/record.hpp"
#include "machine/virtual/screen.hpp"
#include "machine/virtual/speaker_audio.hpp"

// clang-format off
// The page's animation clock (performance.now()) in milliseconds, as of the last frame.
EM_JS(double, js_clock, (), { return Module.host.clock(); });
// Resolves at the page's next animation frame with its time.
EM_ASYNC_JS(double, js_next_frame, (), { return await Module.host.nextFrame(); });
// Rows first..last-1 of the picture changed; `virtual_ms` is the refresh's virtual time.
EM_JS(void, js_draw, (const void* pixels, int wide, int high, int first, int last,
                      double virtual_ms),
      { Module.host.draw(HEAPU8, pixels, wide, high, first, last, virtual_ms); });
// The page's clock now (performance.now()), in milliseconds.
EM_JS(double, js_now, (), { return performance.now(); });
// Samples waiting in the audio output, or -1 while it does not play (muted, not yet allowed).
EM_JS(int, js_audio_queued, (), { return Module.host.audioQueued(); });
EM_JS(void, js_audio_queue, (int silence, const void* samples, int count, int dropped),
      { Module.host.audioQueue(silence, HEAP16.subarray(samples >> 1, (samples >> 1) + count),
                               dropped); });
// The oldest key the page has for the program: its code into `code`, its modifier bits
// returned; -1 when there is none.
EM_JS(int, js_take_key, (char* code, int capacity),
      { return Module.host.takeKey(HEAPU8, code, capacity); });
EM_JS(void, js_state, (int state, int exit_code), { Module.host.state(state, exit_code); });
// The test page holds the refreshes it asks for until it has looked at them.
EM_JS(int, js_held, (double index), { return Module.host.held(index); });
EM_ASYNC_JS(void, js_hold, (double index), { await Module.host.hold(index); });
// clang-format on

namespace frontends::web {
namespace {

// What the page is told of a run (the page itself starts in its start screen, 0).
enum class PageState : int { playing = 1, final_screen = 2 };

Nanos ms_to_ns(double ms) {
    return Nanos(ms * 1000000.0);
}

class WebHost final : public vpc::Host {
  public:
    void attach(vpc::Pc* pc) { pc_ = pc; }

    // Virtual time 0 is at wall time `start`.
    void start_run(Nanos start) {
        pacer_.restart();
        pacer_.start(start, 0);
        speaker_ = vpc::SpeakerAudio();
        queue_bounds_.restart();
        fed_until_ = 0;
        restart_requested_ = false;
    }

    void present(const vpc::Frame& f) override { pace_and_show(f); }
    void speaker(const vpc::SpeakerEvent& e) override { speaker_.event(e); }
    void idle() override { take_keys(); }

    void pace_and_show(const vpc::Frame& f) {
        Nanos now = ms_to_ns(js_clock());
        const bool held = js_held(double(f.index)) != 0;
        const Pacer::Action action = pacer_.plan(f.time, now);
        // The sound up to this refresh is known now: it goes out before the wait for the
        // refresh's moment, a refresh ahead of the picture; refreshes run back to back share
        // one message.
        const bool waits =
            held || (action == Pacer::Action::wait_then_show && now < pacer_.due(f.time));
        if (feed_page_now(waits, fed_until_, f.time)) feed(f.time);
        if (action == Pacer::Action::drop && !held) return;
        if (action == Pacer::Action::wait_then_show) {
            const Nanos due = pacer_.due(f.time);
            while (now < due) now = ms_to_ns(js_next_frame());
        }
        take_keys();
        // Drawn only when it is the last refresh due in this animation frame.
        if (!held && superseded_in_frame(pacer_.due(f.time + refresh_ns), now)) return;
        draw(f);
        if (held) js_hold(double(f.index));
    }

    void draw(const vpc::Frame& f) {
        if (!picture_.update(f, narrow_)) return;
        int first = picture_.high;
        int last = 0;
        for (int y = 0; y < picture_.high; ++y) {
            if (!picture_.row_dirty(y)) continue;
            if (first > y) first = y;
            last = y + 1;
        }
        if (first >= last) return;
        js_draw(picture_.pixels.data(), picture_.wide, picture_.high, first, last,
                double(f.time) / 1e6);
    }

    // The picture's area in a page of `width` x `height` device pixels.
    Rect fit(int width, int height) {
        const Rect r = fit_picture(width, height);
        const bool narrow = r.w < vpc::text_pixels_wide;
        if (narrow != narrow_) picture_.forget();
        narrow_ = narrow;
        return r;
    }

    void request_restart() { restart_requested_ = true; }
    bool restart_requested() const { return restart_requested_; }

  private:
    // Hands the speaker's samples up to virtual time `t` to the audio output, by the queue
    // policy that every front end shares, with marks that rise when the page's thread comes
    // late; while the output does not play they are made all the same (and thrown away), so
    // that the sound starts in step when it is allowed.
    void feed(Nanos t) {
        fed_until_ = t;
        bool timed = false;
        for (;;) {
            const std::size_t n = speaker_.render_until(t, samples_.data(), samples_.size());
            if (n == 0) break;
            const int queued = js_audio_queued();
            if (queued < 0) continue;
            if (!timed) queue_bounds_.fed(ms_to_ns(js_now()), std::uint32_t(queued));
            timed = true;
            const QueuePlan plan = plan_queue(std::uint32_t(queued), n, queue_bounds_.bounds());
            js_audio_queue(int(plan.silence), samples_.data() + plan.drop, int(plan.keep),
                           int(plan.drop));
        }
    }

    void take_keys() {
        std::array<char, 32> code{};
        for (;;) {
            const int modifiers = js_take_key(code.data(), int(code.size()));
            if (modifiers < 0) break;
            const std::uint16_t key = bios_key_for(code.data(), unsigned(modifiers));
            if (key != 0 && pc_) pc_->type_key(key);
        }
    }

    vpc::Pc* pc_ = nullptr;
    Pacer pacer_;
    Picture picture_{Picture::Layout::rgba_bytes};
    bool narrow_ = false;
    bool restart_requested_ = false;
    vpc::SpeakerAudio speaker_;
    LateFeedBounds queue_bounds_{page_queue};
    Nanos fed_until_ = 0;  // the virtual time the sound is fed up to
    std::array<std::int16_t, 8192> samples_{};
};

// The page's one intro: the data set as the page carries it, and the copy a run works on.
struct Page {
    intro::IntroData image;
    intro::IntroData live;
    intro::ExitLine exit_line = intro::stored_exit_line;  // scrambled, as the program keeps it
    WebHost host;
    std::array<int, 4> area{};
    // What the start screen lists: the page's own program, as the page names it.
    vpc::StartProgram program;
    std::array<char, 256> program_name{};
};

Page& page() {
    static Page p;
    return p;
}

// After the program has ended its last text screen stays up, with the DOS prompt and a
// blinking cursor, until the page asks for another run.
void show_final_screen(WebHost& host, const vpc::Pc& pc) {
    vpc::Frame f = pc.current_frame();
    if (f.kind != vpc::Frame::Kind::text) {
        while (!host.restart_requested()) js_next_frame();
        return;
    }
    const FinalScreen screen = final_screen(f.cells);
    f.cells = screen.cells.data();
    f.cursor = screen.cursor;
    f.index = vpc::next_retrace_frame(pc.now());
    while (!host.restart_requested()) {
        f.time = vpc::retrace_start(f.index);
        host.pace_and_show(f);
        ++f.index;
    }
}

}  // namespace
}  // namespace frontends::web

using frontends::web::page;

extern "C" {

// Where the page puts the data set before the first run.
EMSCRIPTEN_KEEPALIVE void* mq_image() {
    return &page().image;
}
EMSCRIPTEN_KEEPALIVE int mq_image_size() {
    return int(intro::intro_data_size);
}

// Where the page puts the intro's exit line (scrambled) before the first run.
EMSCRIPTEN_KEEPALIVE void* mq_exit_line() {
    return page().exit_line.data();
}
EMSCRIPTEN_KEEPALIVE int mq_exit_line_size() {
    return int(intro::exit_line_size);
}

// Where the page puts the file name (NUL-ended) of the program its start screen lists, and the
// program's size, before the first run: the name as DOS lists it (vpc::dos_file_name).
EMSCRIPTEN_KEEPALIVE char* mq_program_name() {
    return page().program_name.data();
}
EMSCRIPTEN_KEEPALIVE int mq_program_name_capacity() {
    return int(page().program_name.size());
}
EMSCRIPTEN_KEEPALIVE void mq_set_program(double size) {
    frontends::web::Page& p = page();
    p.program_name.back() = 0;
    p.program.name = vpc::dos_file_name(p.program_name.data());
    if (size > 0 && size <= 4294967295.0) p.program.size = std::uint32_t(size);
}

// The start-up text screen of the virtual PC, as it stands before the program starts.
EMSCRIPTEN_KEEPALIVE void mq_boot() {
    auto pc = std::make_unique<vpc::Pc>(page().host);
    pc->show_start_program(page().program);
    page().host.draw(pc->current_frame());
}

// The picture's area (x, y, w, h) in a page of `width` x `height` device pixels.
EMSCRIPTEN_KEEPALIVE const int* mq_fit(int width, int height) {
    const frontends::Rect r = page().host.fit(width, height);
    page().area = {r.x, r.y, r.w, r.h};
    return page().area.data();
}

EMSCRIPTEN_KEEPALIVE void mq_restart() {
    page().host.request_restart();
}

// One run from virtual time 0 at `start_ms` on the animation clock, then the final screen
// until mq_restart(). Suspends at every wait; the page awaits it.
EMSCRIPTEN_KEEPALIVE void mq_play(double start_ms) {
    using namespace frontends::web;
    Page& p = page();
    std::memcpy(&p.live, &p.image, sizeof p.live);
    auto pc = std::make_unique<vpc::Pc>(p.host);
    pc->show_start_program(p.program);
    p.host.attach(pc.get());
    p.host.start_run(ms_to_ns(start_ms));
    js_state(int(PageState::playing), 0);
    auto state = std::make_unique<intro::ProgramState>();
    state->exit_line = p.exit_line;
    const frontends::RunResult result = frontends::run_intro_on(*pc, p.live, *state);
    js_state(int(PageState::final_screen), result.exit_code);
    show_final_screen(p.host, *pc);
    p.host.attach(nullptr);
}

}  // extern "C"
