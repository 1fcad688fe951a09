#pragma once
// Flush-to-zero on for a scope, as an Audio Unit host runs every render:
// MXCSR's flush-to-zero and denormals-are-zero on x86, FPCR's flush-to-zero
// on 64-bit ARM. The control register is restored on exit.

#include <cstdint>

#if !defined(__aarch64__)
#include <xmmintrin.h>
#endif

namespace tandrel::test {

#if defined(__aarch64__)
inline constexpr std::uint64_t kFlushToZeroBits = std::uint64_t(1) << 24;  // FPCR.FZ
inline std::uint64_t floatingPointControl() {
    std::uint64_t fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
inline void setFloatingPointControl(std::uint64_t fpcr) {
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
}
#else
inline constexpr std::uint64_t kFlushToZeroBits = 0x8040;  // MXCSR's FTZ and DAZ
inline std::uint64_t floatingPointControl() { return _mm_getcsr(); }
inline void setFloatingPointControl(std::uint64_t mxcsr) {
    _mm_setcsr(static_cast<unsigned>(mxcsr));
}
#endif

class ScopedFlushToZero {
public:
    ScopedFlushToZero() : saved_(floatingPointControl()) {
        setFloatingPointControl(saved_ | kFlushToZeroBits);
    }
    ~ScopedFlushToZero() { setFloatingPointControl(saved_); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    std::uint64_t saved_;
};

}  // namespace tandrel::test
