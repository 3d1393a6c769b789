// What the processor offers, as far as the cipher paths care.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <cstdint>

namespace dk::cpu {

inline uint64_t EnabledStateMask()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return 0;
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return uint64_t(hi) << 32 | lo;
}

inline bool HasAesNi()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) && (d & bit_SSE2);
}

// VAES on 512-bit registers: the instructions, and the operating system
// saving the AVX-512 state (XCR0 bits 1, 2, 5, 6 and 7).
inline bool HasVaes512()
{
    unsigned a, b, c, d;
    if (!HasAesNi() || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    if (!(b & bit_AVX512F) || !(c & bit_VAES)) return false;
    return (EnabledStateMask() & 0xE6) == 0xE6;
}

}  // namespace dk::cpu
#endif
