#include "frontends/sdl/player.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/output.hpp"
#include "frontends/audio_queue.hpp"
#include "frontends/final_screen.hpp"
#include "frontends/pacer.hpp"
#include "frontends/picture.hpp"
#include "frontends/sdl/sdl_keys.hpp"
#include "frontends/sdl/surface_scaler.hpp"
#include "frontends/sdl/window_gone.hpp"
#include "frontends/sdl/window_size.hpp"
#include "frontends/session.hpp"
#include "frontends/viewport.hpp"
#include "machine/virtual/screen.hpp"
#include "machine/virtual/speaker_audio.hpp"

namespace frontends::sdl {
namespace {

constexpr int sample_rate = vpc::SpeakerAudio::sample_rate;

Nanos wall_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Device probing in the system's libraries (Wayland, ALSA) writes its own chatter to stderr
// when nothing is found; the player says in one line of its own what is missing.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

// SDL falls back to drivers that draw into memory when no display answers; a player whose
// window nobody can see has no display.
bool is_real_display(const char* driver) {
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// SDL's video start asks the session's message bus about input methods. Given no address,
// the bus library would fork and look for a launcher program along PATH (a third of the
// start-up under a plain X server), and where one is installed start a bus that outlives the
// player. The usual place of the session bus is named instead: a bus there is found as
// before, none is found missing at once.
void no_bus_launch() {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string dir =
        runtime && *runtime ? std::string(runtime) : "/run/user/" + std::to_string(getuid());
    const std::string address = "unix:path=" + dir + "/bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 0);
}

void sleep_until_wall(Nanos t) {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

// The speaker's samples, made from virtual time and queued to the sound device as the
// refreshes are shown, by the queue policy that every front end shares.
class AudioOut {
  public:
    void open(const char* program) {
        int started = 0;
        {
            const QuietStderr quiet;
            started = SDL_InitSubSystem(SDL_INIT_AUDIO);
            if (started == 0) device_ = open_device();
        }
        if (started != 0 || device_ == 0) {
            std::fprintf(stderr, "%s: no sound (no audio device: %s); playing silent\n", program,
                         SDL_GetError());
            accepting_ = false;
            // Without a device the subsystem would go on looking for one that appears: a
            // thread that wakes ten times a second and reads the sound configuration anew
            // every few seconds, for a player that stays silent anyway.
            if (started == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        SDL_PauseAudioDevice(device_, 0);
    }

    static SDL_AudioDeviceID open_device() {
        SDL_AudioSpec want{};
        want.freq = sample_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        // 10 ms: a whole number of milliseconds, so that SDL's file writer keeps real time too.
        want.samples = 480;
        SDL_AudioSpec have{};
        return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }

    // Events before the device is open are kept, so that the sound starts from the right
    // state; without a device they are not even kept.
    void event(const vpc::SpeakerEvent& e) {
        if (accepting_) speaker_.event(e);
    }

    // Queues the samples up to virtual time `t`.
    void feed(Nanos t) {
        if (!device_) return;
        for (;;) {
            const std::size_t n = render(t);
            if (n == 0) break;
            const QueuePlan plan = plan_queue(SDL_GetQueuedAudioSize(device_) / 2, n);
            if (plan.silence > 0) {
                const std::vector<std::int16_t> silence(plan.silence, 0);
                SDL_QueueAudio(device_, silence.data(), std::uint32_t(silence.size() * 2));
            }
            if (plan.keep > 0) {
                SDL_QueueAudio(device_, buffer_.data() + plan.drop, std::uint32_t(plan.keep * 2));
            }
        }
    }

    // Whether sound is queued to a device: then every refresh is a wake-up that feeds it.
    bool playing() const { return device_ != 0; }

    // A new run starts at virtual time 0: what is queued of the old one is dropped and the
    // sound is made afresh from the new run's events.
    void restart() {
        if (device_) SDL_ClearQueuedAudio(device_);
        speaker_ = vpc::SpeakerAudio();
    }

    // The speaker stops at once: what is queued is not played.
    void close() {
        if (!device_) return;
        SDL_ClearQueuedAudio(device_);
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        accepting_ = false;
    }

  private:
    std::size_t render(Nanos t) { return speaker_.render_until(t, buffer_.data(), buffer_.size()); }

    SDL_AudioDeviceID device_ = 0;
    bool accepting_ = true;
    std::array<std::int16_t, 4096> buffer_{};
    vpc::SpeakerAudio speaker_;
};

// Whether the machine has a graphics processor that SDL's OpenGL renderer could use. Without
// one (a virtual X server, a plain server) OpenGL would rasterise on the processor through
// Mesa's llvmpipe, which costs a tenth of a core and 70 MB to show what SDL's own software
// renderer shows for a fraction of that; so then OpenGL is not even loaded.
bool has_render_node() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

// A renderer that is OpenGL on a processor-side rasteriser after all (a render node without
// a hardware driver).
bool renders_on_the_processor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int gl_renderer = 0x1F01;
    const auto* name = reinterpret_cast<const char*>(get_string(gl_renderer));
    if (!name) return false;
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
           std::strstr(name, "Software Rasterizer");
}

class Window {
  public:
    void set_title(const std::string& title) {
        if (!window_ || title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
    }

    ~Window() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

    bool open(const PlayOptions& options) {
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(0, &usable);
        const Size size = initial_window_size(usable.w, usable.h);
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Without a graphics processor the window's own buffer (shared memory on X11) is drawn
        // into directly, not through an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        title_ = options.title                  ? options.title()
                 : options.window_title.empty() ? options.program_name
                                                : options.window_title;
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.w, size.h, flags);
        if (!window_) return false;
        if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
        if (has_render_node()) {
            renderer_ = SDL_CreateRenderer(window_, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (renderer_ && renders_on_the_processor(renderer_)) {
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
            }
        }
        real_window_size(window_, real_w_, real_h_);
        if (!renderer_) return SDL_GetWindowSurface(window_) != nullptr;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        SDL_DisplayMode mode{};
        if ((info.flags & SDL_RENDERER_PRESENTVSYNC) &&
            SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
            vsync_period_ = 1000000000 / mode.refresh_rate;
        }
        return true;
    }

    void toggle_fullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
        need_redraw();
    }
    // After a switch or a change of the window's size: its size is asked again.
    void need_redraw() {
        picture_.forget();
        full_redraw_ = true;
        real_window_size(window_, real_w_, real_h_);
    }
    Nanos vsync_period() const { return vsync_period_; }
    Nanos last_shown() const { return last_shown_; }

    // Draws the refresh out of sight; present() puts it on the screen. A refresh equal to
    // the one on show is left alone: gives whether there is anything to present.
    bool prepare(const vpc::Frame& f) {
        SDL_Surface* surface = nullptr;
        int w = 0;
        int h = 0;
        if (renderer_) {
            SDL_GetRendererOutputSize(renderer_, &w, &h);
        } else {
            surface = SDL_GetWindowSurface(window_);
            if (!surface) return false;
            w = surface->w;
            h = surface->h;
        }
        // The picture fits the window as it is on the screen, which may be smaller than SDL
        // takes it to be (a switch to full screen that nobody carried out).
        if (real_w_ > 0) {
            w = std::min(w, real_w_);
            h = std::min(h, real_h_);
        }
        const Rect area = fit_picture(w, h);
        if (!picture_.update(f, area.w < vpc::text_pixels_wide)) return false;
        if (surface) {
            scaler_.draw(surface, area, picture_, full_redraw_);
        } else {
            if (picture_.wide > 0 && !fit_texture(picture_.wide, picture_.high)) return false;
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            if (picture_.wide > 0) {
                SDL_UpdateTexture(texture_, nullptr, picture_.pixels.data(), picture_.wide * 4);
                const SDL_Rect dst{area.x, area.y, area.w, area.h};
                SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
            }
        }
        full_redraw_ = false;
        return true;
    }

    void present() {
        if (renderer_) {
            SDL_RenderPresent(renderer_);
        } else {
            scaler_.present(window_);
        }
        last_shown_ = wall_now();
    }

  private:
    bool fit_texture(int w, int h) {
        if (texture_ && w == texture_wide_ && h == texture_high_) return true;
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
        texture_wide_ = w;
        texture_high_ = h;
        return texture_ != nullptr;
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;  // with a graphics processor; otherwise the surface
    SDL_Texture* texture_ = nullptr;
    int texture_wide_ = 0;
    int texture_high_ = 0;
    Nanos vsync_period_ = 0;
    Nanos last_shown_ = 0;
    bool full_redraw_ = true;
    int real_w_ = 0, real_h_ = 0;  // the window's size on the screen
    Picture picture_;
    SurfaceScaler scaler_;
    std::string title_;
};

// The timing log of --timing-log, an output as every other (files/output.hpp): a file is
// written beside its target and renamed into place when the player ends; a stream (a FIFO,
// standard output) is written as it goes, for a measuring script that reads while the player
// runs. Without a path it writes nothing.
class TimingLog {
  public:
    std::string open(const std::string& path) {
        if (path.empty()) return {};
        path_ = path;
        return out_.open(path);
    }

    [[gnu::format(printf, 2, 3)]] void line(const char* format, ...) {
        if (!out_.is_open() || !error_.empty()) return;
        char text[160];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n <= 0) return;
        error_ =
            files::write_all(out_.fd(), text, std::min(std::size_t(n), sizeof text - 1), path_);
    }

    // Puts the log in place; an error names the file, and leaves the target as it was.
    std::string finish() {
        if (path_.empty()) return {};
        if (!error_.empty()) {
            out_.discard();
            return error_;
        }
        return out_.commit();
    }

  private:
    std::string path_, error_;
    files::Output out_;
};

class PlayerHost final : public vpc::Host {
  public:
    PlayerHost(Window& window, AudioOut& audio, TimingLog& timing, const PlayOptions& options)
        : window_(window),
          audio_(audio),
          timing_(timing),
          program_(options.program_name.c_str()),
          reload_(options.reload),
          title_(options.title) {}

    // A new run: its virtual time starts again, so the pacer takes a new origin.
    void attach(vpc::Pc& pc) {
        pc_ = &pc;
        pacer_.restart();
    }
    // The data set of a reload, taken once; null when none came.
    std::unique_ptr<intro::IntroData> take_reload() { return std::move(pending_); }
    bool reload_pending() const { return pending_ != nullptr; }
    bool closed() const { return closed_; }
    bool key_pressed() const { return key_pressed_; }
    void clear_key_pressed() { key_pressed_ = false; }

    void present(const vpc::Frame& f) override { pace_and_show(f); }
    void speaker(const vpc::SpeakerEvent& e) override { audio_.event(e); }
    void standard_output(std::uint8_t c) override {
        std::fputc(c, stdout);
        std::fflush(stdout);
    }
    // The program waits for a key: the next refresh comes one refresh later in virtual time,
    // and its present() sleeps; here only the window's events are taken.
    void idle() override {
        pump_events();
        poll_reload();
    }

    void poll_reload() {
        if (!reload_ || pending_ || closed_) return;
        const Nanos now = wall_now();
        if (now - last_poll_ < reload_poll_ns) return;
        last_poll_ = now;
        pending_ = reload_();
        if (title_) window_.set_title(title_());
        // The run stops at its next operation; play() starts the new one.
        if (pending_ && pc_) pc_->request_stop();
        // Importing can take a while: the pacer's stall rule absorbs a long one.
    }

    void pace_and_show(const vpc::Frame& f) {
        if (closed_) return;
        const Nanos now = wall_now();
        const Pacer::Action action = pacer_.plan(f.time, now);
        const Nanos due = pacer_.due(f.time);
        const Nanos period = window_.vsync_period();
        const bool superseded =
            period > 0 && superseded_before_vblank(pacer_.due(f.time + refresh_ns),
                                                   window_.last_shown() + period, period);
        // Drawn before its time, so that at its time it only has to be handed over.
        const bool drawn = action != Pacer::Action::drop && !superseded && window_.prepare(f);
        // Nothing to show and no sound to queue: no wake-up for this refresh. With sound, the
        // queue (10 to 50 ms, taken 10 ms at a time) is fed at every refresh: fed every other
        // one, it would have to hold more than 28 ms at each feed and still take a refresh's
        // sound, which the high mark leaves no room for.
        if (!drawn && !audio_.playing() && audio_opened_ &&
            action == Pacer::Action::wait_then_show && pass_unchanged(due, now)) {
            return;
        }
        if (action == Pacer::Action::wait_then_show) sleep_until_wall(due);
        audio_.feed(f.time);
        pump_events();
        poll_reload();
        if (!drawn || closed_) return;
        window_.present();
        timing_.line("%lld %lld %lld\n", static_cast<long long>(f.index),
                     static_cast<long long>(due), static_cast<long long>(window_.last_shown()));
        if (!audio_opened_) {
            // Opened once the first refresh is up: probing for sound devices can take a
            // tenth of a second, which the picture need not wait for.
            audio_opened_ = true;
            audio_.open(program_);
        }
    }

    void pump_events() {
        if (window_destroyed() && !closed_) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    closed_ = true;
                    if (pc_) pc_->request_stop();
                    break;
                case SDL_KEYDOWN: {
                    if (e.key.repeat) break;
                    key_pressed_ = true;
                    const std::uint16_t key = bios_key_for(e.key);
                    if (key != 0 && pc_) pc_->type_key(key);
                    break;
                }
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT && e.button.clicks == 2) {
                        window_.toggle_fullscreen();
                    }
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                        e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        window_.need_redraw();
                    }
                    break;
                default:
                    break;
            }
        }
    }

    const Pacer& pacer() const { return pacer_; }

  private:
    Window& window_;
    AudioOut& audio_;
    TimingLog& timing_;
    const char* program_;
    // 250 ms: a saved file shows within a second even with an import of a few hundred ms.
    static constexpr Nanos reload_poll_ns = 250000000;
    const std::function<std::unique_ptr<intro::IntroData>()>& reload_;
    const std::function<std::string()>& title_;
    std::unique_ptr<intro::IntroData> pending_;
    Nanos last_poll_ = 0;
    bool audio_opened_ = false;
    vpc::Pc* pc_ = nullptr;
    Pacer pacer_;
    bool closed_ = false;
    bool key_pressed_ = false;
};

// After the program has ended its last text screen stays up, with the DOS prompt and a
// blinking cursor, until a key or the window's close.
void show_final_screen(PlayerHost& host, const vpc::Pc& pc) {
    vpc::Frame f = pc.current_frame();
    if (f.kind != vpc::Frame::Kind::text) return;
    const FinalScreen screen = final_screen(f.cells);
    f.cells = screen.cells.data();
    f.cursor = screen.cursor;
    f.index = vpc::next_retrace_frame(pc.now());
    host.clear_key_pressed();
    while (!host.closed() && !host.key_pressed() && !host.reload_pending()) {
        f.time = vpc::retrace_start(f.index);
        host.pace_and_show(f);
        ++f.index;
    }
}

}  // namespace

int play(intro::IntroData& data, const PlayOptions& options) {
    const char* program = options.program_name.c_str();
    const Nanos entered = wall_now();
    no_bus_launch();
    int started = 0;
    {
        const QuietStderr quiet;
        // Before SDL's X11 start, so that SDL's own handler passes such errors on to it and
        // puts it back at its end, when the last of them may still arrive.
        notice_window_destroyed();
        started = SDL_Init(SDL_INIT_VIDEO);
    }
    const Nanos video_ready = wall_now();
    if (started != 0 || !is_real_display(SDL_GetCurrentVideoDriver())) {
        const std::string why =
            started != 0 ? SDL_GetError() : "no X11 or Wayland display answered";
        std::fprintf(stderr,
                     "%s: no display to open a window on (%s); set DISPLAY or WAYLAND_DISPLAY, "
                     "or run without a window: marquee render\n",
                     program, why.c_str());
        SDL_Quit();
        return 1;
    }
    int code = 0;
    {
        Window window;
        if (!window.open(options)) {
            std::fprintf(stderr,
                         "%s: cannot open a window (%s); to run without one: marquee render\n",
                         program, SDL_GetError());
            SDL_Quit();
            return 1;
        }
        const Nanos window_open = wall_now();
        TimingLog timing;
        if (const std::string err = timing.open(options.timing_log); !err.empty()) {
            std::fprintf(stderr, "%s: %s\n", program, err.c_str());
            SDL_Quit();
            return 2;
        }
        // Where the start-up goes: into play(), the video subsystem up, the window open.
        timing.line("# play %lld video %lld window %lld\n", static_cast<long long>(entered),
                    static_cast<long long>(video_ready), static_cast<long long>(window_open));
        AudioOut audio;
        PlayerHost host(window, audio, timing, options);
        std::unique_ptr<intro::IntroData> reloaded;
        intro::IntroData* run_data = &data;
        for (;;) {
            auto pc = std::make_unique<vpc::Pc>(host);
            pc->show_start_program(options.start_program);
            host.attach(*pc);
            auto state = std::make_unique<intro::ProgramState>();
            if (options.exit_line) state->exit_line = options.exit_line();
            const RunResult result = run_intro_on(*pc, *run_data, *state);
            if (!host.closed() && !host.reload_pending() && result.terminated) {
                show_final_screen(host, *pc);
                if (!host.reload_pending()) code = result.exit_code;
            }
            if (host.closed() || !host.reload_pending()) break;
            // The old run is over; its data set can go.
            reloaded = host.take_reload();
            run_data = reloaded.get();
            audio.restart();
            window.need_redraw();
        }
        audio.close();
        timing.line("# dropped %lld stalls %lld\n", static_cast<long long>(host.pacer().dropped()),
                    static_cast<long long>(host.pacer().stalls()));
        if (const std::string err = timing.finish(); !err.empty()) {
            std::fprintf(stderr, "%s: %s\n", program, err.c_str());
            if (code == 0) code = 2;
        }
    }
    SDL_Quit();
    return code;
}

}  // namespace frontends::sdl
