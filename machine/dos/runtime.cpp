// What the compiled intro core needs from outside in the freestanding DOS build: the four
// memory functions the compiler calls for copies and fills, and the operator delete that the
// Bus's virtual destructor names. Nothing is ever allocated or deleted.
#include <cstddef>
#include <cstdint>

extern "C" {

// Copies and fills move four bytes an instruction (`rep movsd`, `rep stosd`), then the last
// zero to three bytes one at a time.
void* memcpy(void* dst, const void* src, std::size_t n) {
    void* d = dst;
    std::size_t words = n >> 2;
    asm volatile("addr32 rep movsl\n\tmovl %3, %%ecx\n\taddr32 rep movsb"
                 : "+D"(d), "+S"(src), "+c"(words)
                 : "r"(n & 3u)
                 : "memory");
    return dst;
}

void* memmove(void* dst, const void* src, std::size_t n) {
    if (dst <= src || static_cast<const char*>(src) + n <= dst) return memcpy(dst, src, n);
    // Overlapping with the destination above: from the end down, first the bytes past the
    // last whole word, then the words.
    void* d = static_cast<char*>(dst) + n - 1;
    const void* s = static_cast<const char*>(src) + n - 1;
    std::size_t rest = n & 3u;
    asm volatile(
        "std\n\taddr32 rep movsb\n\tsubl $3, %%esi\n\tsubl $3, %%edi\n\tmovl %3, %%ecx\n\t"
        "addr32 rep movsl\n\tcld"
        : "+D"(d), "+S"(s), "+c"(rest)
        : "r"(n >> 2)
        : "memory");
    return dst;
}

void* memset(void* dst, int value, std::size_t n) {
    void* d = dst;
    std::size_t words = n >> 2;
    const std::uint32_t v = std::uint32_t(std::uint8_t(value)) * 0x01010101u;
    asm volatile("addr32 rep stosl\n\tmovl %3, %%ecx\n\taddr32 rep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(v), "r"(n & 3u)
                 : "memory");
    return dst;
}

int memcmp(const void* a, const void* b, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(a);
    const auto* q = static_cast<const std::uint8_t*>(b);
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    return 0;
}

}  // extern "C"

void operator delete(void*, unsigned int) noexcept {}
void operator delete(void*) noexcept {}
