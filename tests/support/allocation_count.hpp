// Heap allocations of the test program, counted while `counting` is set. The replacement
// operators live in their own file so that no caller sees through them.
#pragma once

#include <atomic>

namespace allocation_count {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

}  // namespace allocation_count
