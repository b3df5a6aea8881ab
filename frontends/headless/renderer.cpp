#include "frontends/headless/renderer.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "frontends/headless/frame_writer.hpp"
#include "frontends/headless/speaker_log.hpp"

namespace frontends::headless {
namespace {

vpc::Nanos to_nanos(double seconds) { return vpc::Nanos(std::llround(seconds * 1e9)); }

class HeadlessHost final : public vpc::Host {
public:
    HeadlessHost(const RenderOptions& options, std::FILE* log, FrameWriter* frames)
        : options_(options), log_(log), frames_(frames) {}

    void present(const vpc::Frame& f) override {
        ++report.refreshes;
        report.last_kind = f.kind;
        if (frames_ && (f.index % options_.every) == 0) frames_->write(f);
        if (options_.progress && f.index % 70 == 0) options_.progress(f.time);
    }
    void speaker(const vpc::SpeakerEvent& e) override {
        if (!log_) return;
        const std::string line = log_state_.line_for(e);
        if (!line.empty()) std::fputs(line.c_str(), log_);
    }
    void standard_output(std::uint8_t c) override { report.standard_output.push_back(char(c)); }

    RenderReport report;

private:
    const RenderOptions& options_;
    std::FILE* log_;
    FrameWriter* frames_;
    SpeakerLog log_state_;
};

}  // namespace

RenderReport render(intro::IntroData& data, const RenderOptions& options, std::string& error) {
    std::FILE* log = nullptr;
    if (!options.speaker_log.empty()) {
        log = std::fopen(options.speaker_log.c_str(), "w");
        if (!log) {
            error = options.speaker_log + ": cannot write";
            return {};
        }
    }
    std::optional<FrameWriter> frames;
    if (!options.frames_dir.empty()) {
        unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
        frames.emplace(options.frames_dir, threads ? threads : 1);
    }
    HeadlessHost host(options, log, frames ? &*frames : nullptr);
    auto pc = std::make_unique<vpc::Pc>(host);
    pc->set_time_limit(to_nanos(options.seconds));
    for (double t : options.key_times) pc->schedule_key(to_nanos(t), scripted_key);
    auto state = std::make_unique<intro::ProgramState>();

    host.report.run = run_intro_on(*pc, data, *state);
    if (options.progress) options.progress(host.report.run.time);
    if (frames) {
        // The last frame is the screen exactly as the intro left it.
        if (host.report.run.terminated) frames->write(pc->current_frame());
        const std::string err = frames->finish();
        if (!err.empty()) error = err;
        host.report.frames_written = frames->written();
    }
    if (log && std::fclose(log) != 0 && error.empty()) error = options.speaker_log + ": cannot write";
    return host.report;
}

}  // namespace frontends::headless
