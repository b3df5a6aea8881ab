// The word of the core's word-at-a-time loops, chosen per machine at compile time: 32 bits on
// the 386, where a 64-bit operation is two 32-bit ones; 64 bits on x86-64 and wasm, which have
// 64-bit registers and operations. MARQUEE_WORD32 gives a host build the 386's word, for
// tests of the 32-bit forms.
#pragma once

#include <cstdint>

namespace machine {

#if defined(__i386__) || defined(MARQUEE_WORD32)
using Word = std::uint32_t;
#else
using Word = std::uint64_t;
#endif

}  // namespace machine
