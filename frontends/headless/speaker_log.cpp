/*
 * Writes speaker events as text, dropping those that change nothing audible since the last event
 * given.
 */
#include "frontends/headless/speaker_log.hpp"

namespace frontends::headless {

std::string format_seconds(vpc::Nanos t) {
    // Adding 500 ns rounds to the nearest microsecond: 1500 ns gives 2, printed as 0.000002.
    const std::int64_t us = (t + 500) / 1000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000));
    return buf;
}

std::string SpeakerLog::line_for(const vpc::SpeakerEvent& e) {
    const bool gate = e.port_b == 0x03;
    const bool changed = gate != gate_ || (gate && e.divisor != divisor_);
    gate_ = gate;
    divisor_ = e.divisor;
    if (!changed) return {};
    return format_seconds(e.time) + (gate ? " 1 " : " 0 ") + std::to_string(e.divisor) + "\n";
}

}  // namespace frontends::headless
