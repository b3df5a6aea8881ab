// The 386 decoder's instructions for a packed stream, counted exactly: built as 32-bit code by
// bench/pack_steps.sh, it packs each file, unpacks it in place with pack::unpack_386 under the
// trap flag and counts the steps inside the decoder, one an instruction and one a REP
// iteration, as DOSBox's normal core charges them at fixed cycles. Prints "NAME SIZE PACKED
// STEPS REP_STEPS" a line.
#include <ucontext.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pack/pack.hpp"
#include "pack/unpack_386.hpp"

extern "C" char pack_unpack_386_end[];

namespace {

volatile std::uint32_t steps = 0;
volatile std::uint32_t rep_steps = 0;

void on_trap(int, siginfo_t*, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    const auto eip = std::uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
    if (eip >= std::uintptr_t(&pack_unpack_386) && eip < std::uintptr_t(pack_unpack_386_end)) {
        steps = steps + 1;
        if (*reinterpret_cast<const std::uint8_t*>(eip) == 0xF3) rep_steps = rep_steps + 1;
    } else if (steps > 0) {
        uc->uc_mcontext.gregs[REG_EFL] &= ~0x100;  // back in the caller: stop stepping
    }
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction action {};
    action.sa_sigaction = on_trap;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGTRAP, &action, nullptr);
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)), {});
        const std::vector<std::uint8_t> packed = pack::compress(data);
        const auto margin = pack::in_place_margin(packed, std::uint32_t(data.size()));
        if (!margin) return 1;
        const std::uint32_t capacity = std::uint32_t(data.size()) + *margin;
        std::vector<std::uint8_t> buffer(capacity);
        std::uint8_t* top = buffer.data() + capacity - packed.size();
        std::memcpy(top, packed.data(), packed.size());
        steps = 0;
        rep_steps = 0;
        asm volatile("pushfl\n\torl $0x100, (%esp)\n\tpopfl");
        const pack::Unpacked u =
            pack::unpack_386(top, std::uint32_t(packed.size()), buffer.data(), capacity);
        asm volatile("pushfl\n\tandl $~0x100, (%esp)\n\tpopfl");
        if (u.status != pack::Status::ok || u.size != data.size() ||
            std::memcmp(buffer.data(), data.data(), data.size()) != 0) {
            std::fprintf(stderr, "%s: the 386 decoder does not give the input back\n", argv[i]);
            return 1;
        }
        std::printf("%s %zu %zu %u %u\n", argv[i], data.size(), packed.size(), unsigned(steps),
                    unsigned(rep_steps));
    }
    return 0;
}
