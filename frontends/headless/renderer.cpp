#include "frontends/headless/renderer.hpp"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "files/cleanup.hpp"
#include "files/output.hpp"
#include "frontends/headless/frame_writer.hpp"
#include "frontends/headless/gif_writer.hpp"
#include "frontends/headless/mp4_writer.hpp"
#include "frontends/headless/speaker_log.hpp"
#include "frontends/headless/wav_writer.hpp"
#include "machine/virtual/speaker_audio.hpp"

namespace frontends::headless {
namespace {

vpc::Nanos to_nanos(double seconds) {
    return vpc::Nanos(std::llround(seconds * 1e9));
}

class HeadlessHost final : public vpc::Host {
  public:
    HeadlessHost(const RenderOptions& options, std::FILE* log, FrameWriter* frames, WavWriter* wav,
                 GifWriter* gif, Mp4Writer* mp4)
        : options_(options), log_(log), frames_(frames), wav_(wav), gif_(gif), mp4_(mp4) {
        // The synthesis builds its filter tables on construction: only a run that writes
        // sound pays for them.
        if (wav_ || mp4_) audio_.emplace();
    }

    // A write that fails ends the run at once, with that error.
    void stop_on_failure(vpc::Pc* pc) { pc_ = pc; }
    void check_writers() {
        const bool failed = (frames_ && frames_->failed()) || (wav_ && wav_->failed()) ||
                            (gif_ && gif_->failed()) || (log_ && std::ferror(log_));
        if (failed && pc_) pc_->request_stop();
    }

    void present(const vpc::Frame& f) override {
        check_writers();
        ++report.refreshes;
        report.last_kind = f.kind;
        const bool kept = f.index % options_.every == 0;
        if (frames_ && kept) frames_->write(f);
        if (gif_ && kept) gif_->add(f, f.time);
        if (mp4_) mp4_->add(f);
        if (options_.progress && f.index % 70 == 0) options_.progress(f.time);
    }
    void speaker(const vpc::SpeakerEvent& e) override {
        if (audio_) {
            audio_->event(e);
            write_audio_until(e.time);
        }
        if (!log_) return;
        const std::string line = log_state_.line_for(e);
        if (!line.empty()) std::fputs(line.c_str(), log_);
    }
    // The samples before virtual time t that are not in the file yet.
    void write_audio_until(vpc::Nanos t) {
        if (!audio_) return;
        for (;;) {
            const std::size_t n = audio_->render_until(t, samples_.data(), samples_.size());
            if (n == 0) break;
            if (wav_) wav_->write(samples_.data(), n);
            if (mp4_) mp4_->add_audio(samples_.data(), n);
        }
    }
    void standard_output(std::uint8_t c) override { report.standard_output.push_back(char(c)); }

    RenderReport report;

  private:
    const RenderOptions& options_;
    std::FILE* log_;
    FrameWriter* frames_;
    WavWriter* wav_;
    GifWriter* gif_;
    Mp4Writer* mp4_;
    vpc::Pc* pc_ = nullptr;
    SpeakerLog log_state_;
    std::optional<vpc::SpeakerAudio> audio_;
    std::array<std::int16_t, 4096> samples_{};
};

bool is_frame_name(const char* name) {
    // NNNNNN.png, as FrameWriter names them.
    std::size_t digits = 0;
    while (name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits >= 6 && std::strcmp(name + digits, ".png") == 0;
}

}  // namespace

RenderReport render(intro::IntroData& data, const RenderOptions& options, std::string& error) {
    // Every output is opened (as a temporary file or folder beside its target) before the run;
    // a refusal leaves nothing behind, and the targets change only once all are complete.
    GifWriter gif;
    if (!options.gif.empty()) {
        error = gif.open(options.gif, options.gif_width, options.gif_height);
        if (!error.empty()) return {};
    }
    Mp4Writer mp4;
    if (!options.mp4.empty()) {
        error = mp4.open(options.mp4, options.mp4_width, options.mp4_height, options.mp4_fps,
                         options.mp4_preset, options.mp4_crf);
        if (!error.empty()) return {};
    }
    WavWriter wav;
    if (!options.wav.empty()) {
        error = wav.open(options.wav, vpc::SpeakerAudio::sample_rate);
        if (!error.empty()) return {};
    }
    files::Output log_file;
    std::FILE* log = nullptr;
    if (!options.speaker_log.empty()) {
        error = log_file.open(options.speaker_log);
        if (!error.empty()) return {};
        const int fd = ::dup(log_file.fd());
        log = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!log) {
            if (fd >= 0) ::close(fd);
            error = options.speaker_log + ": cannot write";
            return {};
        }
    }
    files::OutputFolder frames_folder;
    std::optional<FrameWriter> frames;
    if (!options.frames_dir.empty()) {
        error = frames_folder.open(options.frames_dir, options.frames_force, is_frame_name,
                                   options.inputs);
        if (!error.empty()) {
            if (log) std::fclose(log);
            return {};
        }
        unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
        frames.emplace(frames_folder.folder_fd(), options.frames_dir, threads ? threads : 1);
    }
    HeadlessHost host(options, log, frames ? &*frames : nullptr, wav.is_open() ? &wav : nullptr,
                      gif.is_open() ? &gif : nullptr, mp4.is_open() ? &mp4 : nullptr);
    auto pc = std::make_unique<vpc::Pc>(host);
    pc->show_start_program(options.start_program);
    host.stop_on_failure(pc.get());
    pc->set_time_limit(to_nanos(options.seconds));
    for (double t : options.key_times) pc->schedule_key(to_nanos(t), scripted_key);
    auto state = std::make_unique<intro::ProgramState>();
    state->exit_line = options.exit_line;

    host.report.run = run_intro_on(*pc, data, *state);
    if (options.progress) options.progress(host.report.run.time);
    // The last frame is the screen exactly as the intro left it.
    const vpc::Frame final_screen = pc->current_frame();
    const vpc::Frame* final_frame = host.report.run.terminated ? &final_screen : nullptr;
    if (frames) {
        if (final_frame && !frames->failed()) frames->write(*final_frame);
        const std::string err = frames->finish();
        if (!err.empty()) error = err;
        host.report.frames_written = frames->written();
    }
    if (log) {
        const bool failed = std::ferror(log) != 0;
        if ((std::fclose(log) != 0 || failed) && error.empty())
            error = options.speaker_log + ": cannot write: " + std::strerror(errno);
    }
    // The sound runs to the end of the run, as the last refresh does.
    host.write_audio_until(host.report.run.time);
    if (wav.is_open()) {
        const std::string err = wav.finish();
        if (!err.empty() && error.empty()) error = err;
    }
    if (gif.is_open()) {
        // The screen as left is shown from the end of the run: a frame of no length of its
        // own, so that the animation lasts as long as the run.
        if (final_frame) gif.add(*final_frame, host.report.run.time);
        const std::string err = gif.finish(host.report.run.time);
        if (!err.empty() && error.empty()) error = err;
        host.report.gif_frames = gif.frames_written();
    }
    if (mp4.is_open()) {
        const std::string err = mp4.finish(host.report.run.time, final_frame);
        if (!err.empty() && error.empty()) error = err;
    }
    if (!error.empty()) return host.report;  // the writers remove their temporaries
    // All complete: into place together, a signal meanwhile waiting until they all are.
    files::SignalHold hold;
    const auto keep_first = [&error](const std::string& err) {
        if (!err.empty() && error.empty()) error = err;
    };
    keep_first(gif.commit());
    keep_first(mp4.commit());
    keep_first(wav.commit());
    keep_first(log_file.commit());
    if (frames) keep_first(frames_folder.commit());
    return host.report;
}

}  // namespace frontends::headless
