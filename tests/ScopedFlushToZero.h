#pragma once
// Flush-to-zero and denormals-are-zero on for a scope, as an Audio Unit host
// runs every render; MXCSR is restored on exit.

#include <xmmintrin.h>

namespace tandrel::test {

class ScopedFlushToZero {
public:
    ScopedFlushToZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
    ~ScopedFlushToZero() { _mm_setcsr(saved_); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    unsigned saved_;
};

}  // namespace tandrel::test
