// The virtual PC's host for the fuzz targets that run the intro: it stops the machine once a
// run has used its budget of host time. Virtual time moves on at every refresh presented, so
// a run that reaches the budget while refreshes keep coming is slow (much legal work a frame,
// such as sixteen cycle slots of a hundred entries each), not hung, and is cut as the virtual
// time limit would cut it. A run whose virtual time stands still presents nothing: it runs
// into the WallClockGuard or libFuzzer's -timeout and is reported as a hang.
#pragma once

#include <chrono>

#include "machine/virtual/pc.hpp"

namespace fuzz_support {

class BudgetHost : public vpc::Host {
  public:
    explicit BudgetHost(std::chrono::milliseconds budget) : budget_(budget) {}
    // Starts the budget of a run on `pc`.
    void attach(vpc::Pc& pc) {
        pc_ = &pc;
        start_ = std::chrono::steady_clock::now();
    }
    void present(const vpc::Frame&) override {
        if (pc_ && std::chrono::steady_clock::now() - start_ > budget_) pc_->request_stop();
    }

  private:
    std::chrono::milliseconds budget_;
    vpc::Pc* pc_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace fuzz_support
