// How much of the speaker's sound a front end hands its audio output. The queue is held
// between 10 and 50 ms: with an output buffer of 480 samples (10 ms) the sound stays within
// 60 ms of the picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/virtual/speaker_audio.hpp"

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

}  // namespace frontends
