// One run of the intro on a virtual PC, shared by every front end.
#pragma once

#include <cstdint>

#include "driver/driver.hpp"
#include "intro/record.hpp"
#include "machine/virtual/pc.hpp"

namespace frontends {

struct RunResult {
    bool terminated = false;  // the intro ended itself; otherwise the machine was stopped
    std::uint8_t exit_code = 0;
    vpc::Nanos time = 0;  // virtual time at the end
};

// Runs the intro with `data` as its live data set until it terminates or the machine stops
// (time limit or the host's request). `state` must be fresh for each run.
RunResult run_intro_on(vpc::Pc& pc, intro::IntroData& data, intro::ProgramState& state);

}  // namespace frontends
