// The word of the core's word-at-a-time loops, chosen per machine at compile time: 32 bits on
// the 386, where a 64-bit operation is two 32-bit ones; 64 bits on x86-64 and wasm, which have
// 64-bit registers and operations.
#pragma once

#include <cstdint>

namespace machine {

#if defined(__i386__)
using Word = std::uint32_t;
#else
using Word = std::uint64_t;
#endif

}  // namespace machine
