#pragma once
// What the x86 processor and the operating system offer, read with cpuid
// and xgetbv: no compiler-runtime routine is needed, so the same test links
// into every build (the compiler's own feature test needs a runtime symbol
// that Darwin builds made on Linux lack).

#include "core/lanes/LaneOps.h"

#if TANDREL_X86

#include <cpuid.h>

namespace tandrel {

// AVX2 instructions, and the operating system saving the 256-bit registers
// across context switches.
inline bool processorHasAvx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned kOsSavesExtendedState = 1u << 27, kAvx = 1u << 28;
    if ((ecx & (kOsSavesExtendedState | kAvx)) != (kOsSavesExtendedState | kAvx)) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    const unsigned kSseAndAvxState = 0x6;
    if ((low & kSseAndAvxState) != kSseAndAvxState) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned kAvx2 = 1u << 5;
    return (ebx & kAvx2) != 0;
}

// AVX-512 foundation and doubleword/quadword instructions, and the
// operating system saving the 512-bit registers and the mask registers.
inline bool processorHasAvx512() {
    if (!processorHasAvx2()) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    const unsigned kAvx512State = 0xe6;  // SSE, AVX, opmask, upper ZMM halves, ZMM16-31
    if ((low & kAvx512State) != kAvx512State) return false;
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned kAvx512F = 1u << 16, kAvx512Dq = 1u << 17;
    return (ebx & (kAvx512F | kAvx512Dq)) == (kAvx512F | kAvx512Dq);
}

}  // namespace tandrel

#endif
