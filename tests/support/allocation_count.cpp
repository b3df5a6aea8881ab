/*
 * Replaces the global operator new and delete with malloc and free, so that allocations made
 * through them while the switch is on add to a count.
 */
#include "tests/support/allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace allocation_count {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace allocation_count

void* operator new(std::size_t n) {
    if (allocation_count::counting) ++allocation_count::allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
