// Processor features that not every compiler's __builtin_cpu_supports knows (clang 14 lacks "sha"
// and "vaes"), read from CPUID leaf 7 directly, and whether the system saves the AVX-512 registers.
#pragma once

#include <cpuid.h>

namespace quorl::crypto {

inline bool CpuLeaf7(unsigned& ebx, unsigned& ecx) {
    unsigned eax = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0;
}

// SHA-NI (SHA-256 rounds).
inline bool CpuHasSha() {
    unsigned ebx = 0, ecx = 0;
    return CpuLeaf7(ebx, ecx) && (ebx & (1u << 29)) != 0;
}

// VAES (AES rounds on 256-bit registers); the caller checks AVX2 as well.
inline bool CpuHasVaes() {
    unsigned ebx = 0, ecx = 0;
    return CpuLeaf7(ebx, ecx) && (ecx & (1u << 9)) != 0;
}

// AVX-512 Foundation and Vector Length, usable only when the operating system saves the opmask and
// all 32 ZMM registers on a context switch (XCR0 bits 5, 6 and 7, with the SSE and AVX state).
inline bool CpuHasAvx512VL() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & (1u << 27)) == 0) return false;  // OSXSAVE
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    constexpr unsigned kZmmState = 0xE6;  // SSE, AVX, opmask, ZMM0-15 upper halves, ZMM16-31
    if ((xcr0 & kZmmState) != kZmmState) return false;
    return CpuLeaf7(ebx, ecx) && (ebx & (1u << 16)) != 0 && (ebx & (1u << 31)) != 0;
}

}  // namespace quorl::crypto
