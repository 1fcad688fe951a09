#pragma once
// Left and right as the two lanes of one SSE2 register: lane 0 is the left
// channel, lane 1 the right. Every operation here is one IEEE double
// operation per lane, exactly what the scalar code does for each channel, so
// pairing the channels changes no bit. Comparisons give lane masks (all ones
// or all zeros) that stand in for the scalar code's branches. The compiler's
// own + - * / on the register type are addpd, subpd, mulpd and divpd.

#include <emmintrin.h>
#include <immintrin.h>

#include <cstdint>

namespace tandrel::lanes {

using Pair = __m128d;

inline Pair pair(double left, double right) { return _mm_set_pd(right, left); }
inline Pair both(double x) { return _mm_set1_pd(x); }
inline double left(Pair p) { return _mm_cvtsd_f64(p); }
inline double right(Pair p) { return _mm_cvtsd_f64(_mm_unpackhi_pd(p, p)); }

inline Pair abs(Pair a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }

// Masks of strict comparisons; false where either operand is not a number.
inline Pair less(Pair a, Pair b) { return _mm_cmplt_pd(a, b); }
inline Pair greater(Pair a, Pair b) { return _mm_cmpgt_pd(a, b); }
inline Pair equal(Pair a, Pair b) { return _mm_cmpeq_pd(a, b); }
inline Pair notANumber(Pair a) { return _mm_cmpunord_pd(a, a); }
inline Pair either(Pair a, Pair b) { return _mm_or_pd(a, b); }
inline bool anyLane(Pair mask) { return _mm_movemask_pd(mask) != 0; }

// mask ? a : b, lane by lane.
inline Pair select(Pair mask, Pair a, Pair b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// x * 0 is 0 for every finite x and not a number otherwise, and a sum is
// finite only if all its terms are, so the product of the values' sum and 0
// marks them all finite with one multiplication and no branch. A sum of
// finite values that overflows marks them not finite too: a mark is a quick
// test, and a value marked not finite is to be checked on its own.
template <class... Rest>
inline Pair finiteMark(Pair first, Rest... rest) {
    return (first + ... + rest) * _mm_setzero_pd();
}
inline bool markedFinite(Pair mark) {
    return _mm_movemask_pd(_mm_cmpneq_pd(mark, _mm_setzero_pd())) == 0;
}

// Finite lanes keep their value, the others become +0.
inline Pair finiteOrZero(Pair a) {
    return _mm_and_pd(_mm_cmplt_pd(abs(a), _mm_set1_pd(__builtin_inf())), a);
}

// The standard fmax: where one operand is not a number the other is returned.
inline Pair fmax(Pair a, Pair b) {
    return select(notANumber(b), a, _mm_max_pd(a, b));  // maxpd yields b if a is NaN
}

// The standard fmin(a, b) for a b that is never NaN: minpd yields b if a is NaN.
inline Pair fminNumber(Pair a, Pair b) { return _mm_min_pd(a, b); }

// Code built for AVX2 processors only; callers choose it at run time.
#define TANDREL_AVX2 __attribute__((target("avx2")))

// Two pairs in one 256-bit register: lanes 0 and 1 hold one pair, lanes 2 and 3
// the other, each lane again one IEEE double operation per scalar one.
using Quad = __m256d;

TANDREL_AVX2 inline Quad quad(Pair low, Pair high) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
}
TANDREL_AVX2 inline Quad both4(double x) { return _mm256_set1_pd(x); }
TANDREL_AVX2 inline Quad quad(double low, double high) {
    return quad(_mm_set1_pd(low), _mm_set1_pd(high));
}
TANDREL_AVX2 inline Pair lowPair(Quad q) { return _mm256_castpd256_pd128(q); }
TANDREL_AVX2 inline Pair highPair(Quad q) { return _mm256_extractf128_pd(q, 1); }

// The finite mark of quads, folded to a pair.
template <class... Rest>
TANDREL_AVX2 inline Pair finiteMark(Quad first, Rest... rest) {
    const Quad sum = (first + ... + rest);
    return (lowPair(sum) + highPair(sum)) * _mm_setzero_pd();
}

}  // namespace tandrel::lanes
