#include "frontends/session.hpp"

#include <algorithm>

#include "machine/machine.hpp"

namespace frontends {

RunResult run_intro_on(vpc::Pc& pc, intro::IntroData& data, intro::ProgramState& state) {
    pc.load_program(&data, sizeof data);
    machine::Machine machine(pc);
    intro::Intro in{data, state.work, machine};
    try {
        intro::run_intro(in, state.exit_line);
    } catch (const vpc::PowerOff&) {
        // Stopped from outside: the run simply ends where it stands.
    }
    // A run stopped by its time limit ends at the limit, whatever the last operation cost.
    return RunResult{pc.terminated(), pc.exit_code(), std::min(pc.now(), pc.time_limit())};
}

}  // namespace frontends
