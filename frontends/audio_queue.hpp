// How much of the speaker's sound a front end hands its audio output. The queue is held
// between 10 and 50 ms: with an output buffer of 480 samples (10 ms) the sound stays within
// 60 ms of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/virtual/speaker_audio.hpp"
#include "machine/virtual/timing.hpp"

namespace frontends {

struct AudioQueue {
    static constexpr std::uint32_t sample_rate = vpc::SpeakerAudio::sample_rate;
    static constexpr std::uint32_t low_water = sample_rate / 100;   // 10 ms
    static constexpr std::uint32_t refill = sample_rate * 3 / 100;  // 30 ms
    static constexpr std::uint32_t high_water = sample_rate / 20;   // 50 ms
};

// The bounds of a queue, in samples.
struct QueueBounds {
    std::uint32_t low_water = AudioQueue::low_water;
    std::uint32_t refill = AudioQueue::refill;
    std::uint32_t high_water = AudioQueue::high_water;
};

// A page's audio output is fed once an animation frame (16.7 ms at 60 Hz) and pulls in
// bursts of its own (10 ms in Chromium): between 20 and 100 ms.
inline constexpr QueueBounds page_queue{AudioQueue::sample_rate / 50, AudioQueue::sample_rate / 20,
                                        AudioQueue::sample_rate / 10};

// Each message to a page's audio output costs its thread more than the samples in it: when
// the page runs refreshes back to back to catch up, their sound goes out once, before the run
// next waits for an animation frame (or holds a refresh), or once this much of it has
// gathered, not once a refresh. On time, a page waits at nearly every refresh and feeds at each.
inline constexpr vpc::Nanos page_feed_span = vpc::ns_per_second / 1000 * 80;

// Whether a page feeds its output at the refresh of virtual time `t`, its sound fed up to
// `fed_until`, when the run `waits` after it.
constexpr bool feed_page_now(bool waits, vpc::Nanos fed_until, vpc::Nanos t) {
    return waits || t - fed_until >= page_feed_span;
}

struct QueuePlan {
    std::uint32_t silence = 0;  // samples of silence to queue first
    std::size_t drop = 0;       // the oldest new samples left out
    std::size_t keep = 0;       // the newest new samples queued
};

// What to queue of `fresh` new samples when `queued` are waiting to be played. Starting, or
// after the output ran dry, a cushion of silence goes before the sound; past the high mark
// (catching up after a stall, or the output's clock running slow) the oldest new samples are
// dropped, so the sound never lags further.
constexpr QueuePlan plan_queue(std::uint32_t queued, std::size_t fresh, QueueBounds b = {}) {
    QueuePlan plan;
    if (queued < b.low_water) {
        plan.silence = b.refill - queued;
        queued = b.refill;
    }
    const std::size_t room = queued < b.high_water ? b.high_water - queued : 0;
    plan.keep = fresh < room ? fresh : room;
    plan.drop = fresh - plan.keep;
    return plan;
}

// The bounds of a queue whose feeder may come late: a page's thread on a slow machine feeds
// it once an animation frame, and a busy frame comes late. The marks rise to cover the
// longest wait between two feeds, by a quarter more, so that the output holds out until the
// next feed; each `memory` in which no wait as long came again, the wait they cover halves
// (or falls to the longest of that span), and the high mark with it, so the sound comes back
// closer to the picture. A wait that the queue did not last out counts half as long again. A wait
// longer than `longest` is a stall (a hidden page) that no queue should cover.
class LateFeedBounds {
  public:
    static constexpr vpc::Nanos memory = 30 * vpc::ns_per_second;
    static constexpr vpc::Nanos longest = vpc::ns_per_second / 2;

    explicit constexpr LateFeedBounds(QueueBounds base) : base_(base) {}

    // A new run: the feeder's past waits no longer count.
    constexpr void restart() { *this = LateFeedBounds(base_); }

    // The queue is fed at wall time `now` with `queued` samples still waiting. None: the
    // output ran dry in the wait, so waits as long come at this time, and longer ones are
    // likely: it counts half as long again.
    constexpr void fed(vpc::Nanos now, std::uint32_t queued) {
        if (last_ >= 0) {
            vpc::Nanos wait = now - last_;
            if (queued == 0 && wait <= longest)
                wait = wait * 3 / 2 < longest ? wait * 3 / 2 : longest;
            if (wait <= longest && wait > span_longest_) span_longest_ = wait;
            if (span_longest_ > covered_) covered_ = span_longest_;
        } else {
            span_start_ = now;
        }
        last_ = now;
        if (now - span_start_ >= memory) {
            covered_ = span_longest_ > covered_ / 2 ? span_longest_ : covered_ / 2;
            span_longest_ = 0;
            span_start_ = now;
        }
    }

    // The longest wait covered now.
    constexpr vpc::Nanos covered() const { return covered_; }

    constexpr QueueBounds bounds() const {
        const std::int64_t cover = covered_ * 5 / 4 * AudioQueue::sample_rate / vpc::ns_per_second;
        const std::uint32_t low = cover > base_.low_water ? std::uint32_t(cover) : base_.low_water;
        return {low, low + (base_.refill - base_.low_water),
                low + (base_.high_water - base_.low_water)};
    }

  private:
    QueueBounds base_;
    vpc::Nanos last_ = -1;
    vpc::Nanos span_start_ = 0;
    vpc::Nanos span_longest_ = 0;
    vpc::Nanos covered_ = 0;
};

}  // namespace frontends
