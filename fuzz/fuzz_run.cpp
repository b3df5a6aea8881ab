// A whole run on an arbitrary data set: the input is a data image (the record's 102665 bytes;
// a shorter input keeps the shipped image's bytes after its end, a longer one is cut), and the
// byte after the image, when present, picks the moment of the key in steps of 40 ms, a little
// over a pass of the frame loop (255: no key, the run stops at the time limit). Start-up, the frame
// loop and, after the key, shut-down run on the headless virtual PC.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver/driver.hpp"
#include "frontends/session.hpp"
#include "fuzz/budget_host.hpp"
#include "fuzz/support.hpp"
#include "intro/embedded.hpp"
#include "intro/record.hpp"
#include "machine/virtual/pc.hpp"
#include "machine/virtual/timing.hpp"

namespace {

// Room for the slowest start-up and shut-down around a key at the latest moment (10.16 s).
constexpr vpc::Nanos virtual_limit = 16 * vpc::ns_per_second;
constexpr vpc::Nanos key_step = 40 * vpc::ns_per_second / 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // Runs are cut after 3 s of host time while their virtual time moves; a run that takes
    // 9 s has stopped moving and is a hang.
    static fuzz_support::BudgetHost host(std::chrono::seconds(3));
    static auto data = std::make_unique<intro::IntroData>();
    static auto state = std::make_unique<intro::ProgramState>();
    std::memcpy(data.get(), &intro::embedded_image.data, sizeof *data);
    std::memcpy(data.get(), bytes, std::min(size, sizeof *data));
    const std::uint8_t key_at = size > sizeof *data ? bytes[sizeof *data] : 50;
    *state = intro::ProgramState{};

    const fuzz_support::WallClockGuard guard(std::chrono::seconds(9));
    vpc::Pc pc(host);
    host.attach(pc);
    pc.set_time_limit(virtual_limit);
    if (key_at != 255) pc.schedule_key(key_at * key_step, 0x1C0D);
    frontends::run_intro_on(pc, *data, *state);
    guard.check("fuzz_run");
    return 0;
}
