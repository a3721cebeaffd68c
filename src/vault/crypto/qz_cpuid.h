// Processor features that not every compiler's __builtin_cpu_supports knows (clang 14 lacks "sha"
// and "vaes"), read from CPUID leaf 7 directly.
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

}  // namespace quorl::crypto
