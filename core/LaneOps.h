#pragma once
// The lane types the kernel's formulas are written over, and the few
// operations the formulas use beyond + - * /.
//
// - double: one channel, the plain form.
// - Pair: left and right as the two lanes of one SSE2 register, lane 0 the
//   left channel.
// - Quad: two pairs in one 256-bit AVX2 register, lanes 0 and 1 one pair,
//   lanes 2 and 3 the other.
//
// A Quad is a struct holding its 256-bit vector, and its operations are
// written with the compiler's generic vector operators, not intrinsics. A
// formula runs on quads both inside the AVX2 routines and in its own
// template, built without AVX; clang refuses any call between the two that
// passes or returns a 256-bit vector, and any use of an AVX intrinsic in the
// template. A struct is not a vector to that check, and generic operators
// need no instruction set: inlined into an AVX2 routine they compile to the
// instructions the intrinsics would have been. Intrinsics on quads stay in
// the AVX2 routines, which convert to and from __m256d.
//
// Every operation is one IEEE double operation per lane, exactly what the
// plain form does for each value, so running a formula on a wider lane type
// changes no bit. Comparisons give masks: bool for double, lanes of all ones
// or all zeros for the registers, standing in for the plain form's branches.

#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace tandrel::lanes {

typedef double Pair __attribute__((vector_size(16)));

// Code built for AVX2 processors only; a kernel runs it only where the
// processor has it (Encodings.h).
#define TANDREL_AVX2 __attribute__((target("avx2")))

struct Quad {
    typedef double Vector __attribute__((vector_size(32)));
    // The same 256 bits as four integers, for masks.
    typedef std::int64_t Bits __attribute__((vector_size(32)));
    Vector v;

    // Quad{m} makes one from an intrinsic's __m256d; this gives it back.
    TANDREL_AVX2 operator __m256d() const { return v; }
};

// A formula written once over the lane type. It is always inlined, so each
// use compiles with the instruction set of the routine it is used in, and a
// 256-bit value never crosses a call into code built without AVX.
#define TANDREL_LANE_FORMULA __attribute__((always_inline)) inline

TANDREL_LANE_FORMULA Quad operator+(Quad a, Quad b) { return {a.v + b.v}; }
TANDREL_LANE_FORMULA Quad operator-(Quad a, Quad b) { return {a.v - b.v}; }
TANDREL_LANE_FORMULA Quad operator*(Quad a, Quad b) { return {a.v * b.v}; }
TANDREL_LANE_FORMULA Quad operator/(Quad a, Quad b) { return {a.v / b.v}; }

template <class V>
struct MaskType {
    using type = V;
};
template <>
struct MaskType<double> {
    using type = bool;
};
// What a comparison of two V values gives.
template <class V>
using Mask = typename MaskType<V>::type;

// ---- Broadcast: one value in every lane.

template <class V>
V broadcast(double x);
template <>
inline double broadcast<double>(double x) {
    return x;
}
template <>
inline Pair broadcast<Pair>(double x) {
    return _mm_set1_pd(x);
}
template <>
TANDREL_LANE_FORMULA Quad broadcast<Quad>(double x) {
    return {Quad::Vector{x, x, x, x}};
}

// ---- Pairs and quads from their parts, and back.

inline Pair pair(double left, double right) { return _mm_set_pd(right, left); }
inline double left(Pair p) { return _mm_cvtsd_f64(p); }
inline double right(Pair p) { return _mm_cvtsd_f64(_mm_unpackhi_pd(p, p)); }

TANDREL_LANE_FORMULA Quad quad(Pair low, Pair high) {
    return {__builtin_shufflevector(low, high, 0, 1, 2, 3)};
}
// low in lanes 0 and 1, high in lanes 2 and 3.
TANDREL_LANE_FORMULA Quad quad(double low, double high) { return {Quad::Vector{low, low, high, high}}; }
TANDREL_LANE_FORMULA Pair lowPair(Quad q) { return __builtin_shufflevector(q.v, q.v, 0, 1); }
TANDREL_LANE_FORMULA Pair highPair(Quad q) { return __builtin_shufflevector(q.v, q.v, 2, 3); }

// ---- Comparisons: strict ones are false where either operand is not a number.

inline bool less(double a, double b) { return a < b; }
inline Pair less(Pair a, Pair b) { return _mm_cmplt_pd(a, b); }

inline bool greater(double a, double b) { return a > b; }
inline Pair greater(Pair a, Pair b) { return _mm_cmpgt_pd(a, b); }
TANDREL_LANE_FORMULA Quad greater(Quad a, Quad b) { return {Quad::Vector(a.v > b.v)}; }

inline bool lessOrEqual(double a, double b) { return a <= b; }
inline Pair lessOrEqual(Pair a, Pair b) { return _mm_cmple_pd(a, b); }

inline Pair equal(Pair a, Pair b) { return _mm_cmpeq_pd(a, b); }

// True where a < b is false: a is at least b, or either is not a number.
inline bool notLess(double a, double b) { return !(a < b); }
inline Pair notLess(Pair a, Pair b) { return _mm_cmpnlt_pd(a, b); }

inline bool notANumber(double a) { return a != a; }
inline Pair notANumber(Pair a) { return _mm_cmpunord_pd(a, a); }
TANDREL_LANE_FORMULA Quad notANumber(Quad a) { return {Quad::Vector(a.v != a.v)}; }

// ---- Masks.

inline bool either(bool a, bool b) { return a | b; }
inline Pair either(Pair a, Pair b) { return _mm_or_pd(a, b); }

inline bool anyLane(bool mask) { return mask; }
inline bool anyLane(Pair mask) { return _mm_movemask_pd(mask) != 0; }
inline bool allLanes(bool mask) { return mask; }
inline bool allLanes(Pair mask) { return _mm_movemask_pd(mask) == 3; }

// ---- Select: mask ? a : b, lane by lane.

inline double select(bool mask, double a, double b) { return mask ? a : b; }
inline Pair select(Pair mask, Pair a, Pair b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}
TANDREL_LANE_FORMULA Quad select(Quad mask, Quad a, Quad b) {
    return {Quad::Bits(mask.v) ? a.v : b.v};
}

// mask ? a : +0.
inline double keepWhere(bool mask, double a) { return mask ? a : 0.0; }
inline Pair keepWhere(Pair mask, Pair a) { return _mm_and_pd(mask, a); }
TANDREL_LANE_FORMULA Quad keepWhere(Quad mask, Quad a) {
    return {Quad::Vector(Quad::Bits(mask.v) & Quad::Bits(a.v))};
}

// ---- Sign and magnitude.

inline double abs(double a) { return std::fabs(a); }
inline Pair abs(Pair a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }

inline double negate(double a) { return -a; }
inline Pair negate(Pair a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }

// ---- Minimum and maximum, with the kernel's rule where an operand is not a number.

// The standard fmax: where one operand is not a number the other is returned.
inline double fmax(double a, double b) { return std::fmax(a, b); }
inline Pair fmax(Pair a, Pair b) {
    return select(notANumber(b), a, _mm_max_pd(a, b));  // maxpd yields b if a is NaN
}
// a > b ? a : b is what maxpd does, lane by lane.
TANDREL_LANE_FORMULA Quad fmax(Quad a, Quad b) {
    return select(notANumber(b), a, {a.v > b.v ? a.v : b.v});
}

// The standard fmin and fmax for a b that is never NaN: minpd and maxpd
// yield b where a is NaN.
inline double fminNumber(double a, double b) { return std::fmin(a, b); }
inline Pair fminNumber(Pair a, Pair b) { return _mm_min_pd(a, b); }
TANDREL_LANE_FORMULA Quad fminNumber(Quad a, Quad b) { return {a.v < b.v ? a.v : b.v}; }
inline double fmaxNumber(double a, double b) { return std::fmax(a, b); }
inline Pair fmaxNumber(Pair a, Pair b) { return _mm_max_pd(a, b); }

// ---- Finite values.

// Finite values are kept, the others become +0.
inline double finiteOrZero(double a) { return std::isfinite(a) ? a : 0.0; }
inline Pair finiteOrZero(Pair a) {
    return _mm_and_pd(_mm_cmplt_pd(abs(a), _mm_set1_pd(__builtin_inf())), a);
}

// The exact test: x * 0 is 0 for every finite x and not a number otherwise,
// so a sum of such products is 0 exactly when all the values are finite.
template <class... Values>
inline bool allFinite(Values... values) {
    double mark = 0.0;
    ((mark += values * 0.0), ...);
    return mark == 0.0;
}

// The quick test of values held in registers: a sum is finite only if all
// its terms are, so the sum times 0 marks them all finite with one
// multiplication. A sum of finite values that overflows marks them not
// finite too; values so marked are then checked with allFinite.
template <class... Rest>
inline Pair finiteMark(Pair first, Rest... rest) {
    return (first + ... + rest) * _mm_setzero_pd();
}
// The mark of quads, folded to a pair.
template <class... Rest>
TANDREL_LANE_FORMULA Pair finiteMark(Quad first, Rest... rest) {
    const Quad sum = (first + ... + rest);
    return (lowPair(sum) + highPair(sum)) * _mm_setzero_pd();
}
inline bool markedFinite(Pair mark) {
    return _mm_movemask_pd(_mm_cmpneq_pd(mark, _mm_setzero_pd())) == 0;
}

}  // namespace tandrel::lanes
