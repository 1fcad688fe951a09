#pragma once
// The lane types the kernel's formulas are written over, and the few
// operations the formulas use beyond + - * /.
//
// - double: one channel, the plain form.
// - Pair: left and right as the two lanes of one 128-bit register (SSE2, or
//   NEON on 64-bit ARM), lane 0 the left channel.
// - Quad: two pairs in one 256-bit AVX2 register, lanes 0 and 1 one pair,
//   lanes 2 and 3 the other (x86 only).
// - Octet: four pairs in one 512-bit AVX-512 register (x86 only), for the
//   input shaper, whose frames do not wait on each other.
//
// On x86 a pair's operations are SSE2 intrinsics. On 64-bit ARM they are
// the compiler's generic vector operations on the same vector type, each
// written to give the SSE2 instruction's result, not the ARM instruction's
// where the two differ: minimum and maximum return the second operand when
// either is not a number or the two are equal (ARM's own return the number
// or propagate the NaN, and order the zeros).
//
// A formula's template is built without AVX, and inlined into the AVX2
// routines that run it on quads. Clang refuses a call between the two that
// passes or returns a 256-bit vector, and an always-inlined function that
// needs AVX in the template. So a Quad is a struct holding its vector, which
// that check does not look into, and its operations are of two kinds:
// - generic vector operators (+ - * /, comparisons, masks, halves), always
//   inlined and built for no instruction set; inlined into an AVX2 routine
//   they compile to the AVX instructions an intrinsic would give.
// - AVX2 intrinsics in ordinary inline functions (broadcast, quad, the
//   minimum and maximum), where GCC compiles the generic form to more or
//   slower instructions. A formula may call them; the optimiser inlines
//   them once the formula is inlined into an AVX2 routine.
// The AVX2 routines use intrinsics on quads directly: Quad{m} makes a quad
// from a __m256d, and a quad converts back to one.
//
// Every operation is one IEEE double operation per lane, exactly what the
// plain form does for each value, so running a formula on a wider lane type
// changes no bit. Comparisons give masks: bool for double, lanes of all ones
// or all zeros for the registers, standing in for the plain form's branches.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#define TANDREL_X86 1
#include <emmintrin.h>
#include <immintrin.h>
#elif defined(__aarch64__)
#define TANDREL_X86 0
#else
#error "The kernel's lanes are written for x86 (SSE2) and 64-bit ARM"
#endif

namespace tandrel::lanes {

typedef double Pair __attribute__((vector_size(16)));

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

// A formula written once over the lane type. It is always inlined, so each
// use compiles with the instruction set of the routine it is used in.
#define TANDREL_LANE_FORMULA __attribute__((always_inline)) inline

template <class V>
V broadcast(double x);
template <>
inline double broadcast<double>(double x) {
    return x;
}

// ---- The plain form's operations on one value.

inline bool less(double a, double b) { return a < b; }
inline bool greater(double a, double b) { return a > b; }
inline bool lessOrEqual(double a, double b) { return a <= b; }
inline bool equal(double a, double b) { return a == b; }
inline bool notLess(double a, double b) { return !(a < b); }
inline bool notANumber(double a) { return a != a; }
inline bool either(bool a, bool b) { return a | b; }
inline bool anyLane(bool mask) { return mask; }
inline bool allLanes(bool mask) { return mask; }
inline double select(bool mask, double a, double b) { return mask ? a : b; }
inline double keepWhere(bool mask, double a) { return mask ? a : 0.0; }
inline double abs(double a) { return std::fabs(a); }
inline double negate(double a) { return -a; }
// The standard fmax: where one operand is not a number the other is returned.
inline double fmax(double a, double b) { return std::fmax(a, b); }
inline double fminNumber(double a, double b) { return std::fmin(a, b); }
inline double fmaxNumber(double a, double b) { return std::fmax(a, b); }
inline double finiteOrZero(double a) { return std::isfinite(a) ? a : 0.0; }

// The exact test: x * 0 is 0 for every finite x and not a number otherwise,
// so a sum of such products is 0 exactly when all the values are finite.
template <class... Values>
inline bool allFinite(Values... values) {
    double mark = 0.0;
    ((mark += values * 0.0), ...);
    return mark == 0.0;
}

// The pairs of consecutive frames as one register of V, and back.
template <class V>
V loadFrames(const Pair* frames);
template <>
inline Pair loadFrames<Pair>(const Pair* frames) {
    return frames[0];
}
inline void storeFrames(Pair* frames, Pair p) { frames[0] = p; }

#if TANDREL_X86

// Code built for AVX2 (AVX-512) processors only; a kernel runs it only
// where the processor has it (Encodings.h).
#define TANDREL_AVX2 __attribute__((target("avx2")))
#define TANDREL_AVX512 __attribute__((target("avx2,avx512f,avx512dq")))

struct Quad {
    typedef double Vector __attribute__((vector_size(32)));
    // The same 256 bits as four integers, for masks.
    typedef std::int64_t Bits __attribute__((vector_size(32)));
    Vector v;

    TANDREL_AVX2 operator __m256d() const { return v; }
};

// Two quads in one 512-bit AVX-512 register, for the input shaper only:
// four frames, lanes 0 and 1 the first.
struct Octet {
    typedef double Vector __attribute__((vector_size(64)));
    typedef std::int64_t Bits __attribute__((vector_size(64)));
    Vector v;
};

// The quad's and the octet's operations that are generic vector operations.
template <class W>
concept WideLanes = std::is_same_v<W, Quad> || std::is_same_v<W, Octet>;

template <WideLanes W>
TANDREL_LANE_FORMULA W operator+(W a, W b) {
    return {a.v + b.v};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W operator-(W a, W b) {
    return {a.v - b.v};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W operator*(W a, W b) {
    return {a.v * b.v};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W operator/(W a, W b) {
    return {a.v / b.v};
}

// ---- Broadcast: one value in every lane.

template <>
inline Pair broadcast<Pair>(double x) {
    return _mm_set1_pd(x);
}
template <>
TANDREL_AVX2 inline Quad broadcast<Quad>(double x) {
    return {_mm256_set1_pd(x)};
}
template <>
TANDREL_AVX512 inline Octet broadcast<Octet>(double x) {
    return {_mm512_set1_pd(x)};
}

// ---- Pairs and quads from their parts, and back.

inline Pair pair(double left, double right) { return _mm_set_pd(right, left); }
inline double left(Pair p) { return _mm_cvtsd_f64(p); }
inline double right(Pair p) { return _mm_cvtsd_f64(_mm_unpackhi_pd(p, p)); }

// Quads are made in the AVX2 routines only; GCC builds one written as a
// shuffle of two pairs with extra moves.
TANDREL_AVX2 inline Quad quad(Pair low, Pair high) {
    return {_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1)};
}
// low in lanes 0 and 1, high in lanes 2 and 3.
TANDREL_AVX2 inline Quad quad(double low, double high) {
    return quad(broadcast<Pair>(low), broadcast<Pair>(high));
}
// The halves read through a union: GCC compiles a shuffle of the high half
// to a permutation of the whole register, not an extraction of the half.
union QuadHalves {
    Quad::Vector whole;
    Pair halves[2];
};
TANDREL_LANE_FORMULA Pair lowPair(Quad q) { return QuadHalves{q.v}.halves[0]; }
TANDREL_LANE_FORMULA Pair highPair(Quad q) { return QuadHalves{q.v}.halves[1]; }

template <>
TANDREL_AVX2 inline Quad loadFrames<Quad>(const Pair* frames) {
    return quad(frames[0], frames[1]);
}
template <>
TANDREL_AVX512 inline Octet loadFrames<Octet>(const Pair* frames) {
    return {_mm512_loadu_pd(reinterpret_cast<const double*>(frames))};
}
TANDREL_LANE_FORMULA void storeFrames(Pair* frames, Quad q) {
    frames[0] = lowPair(q);
    frames[1] = highPair(q);
}
TANDREL_AVX512 inline void storeFrames(Pair* frames, Octet o) {
    _mm512_storeu_pd(reinterpret_cast<double*>(frames), o.v);
}

// ---- Comparisons: strict ones are false where either operand is not a number.

inline Pair less(Pair a, Pair b) { return _mm_cmplt_pd(a, b); }
inline Pair greater(Pair a, Pair b) { return _mm_cmpgt_pd(a, b); }
inline Pair lessOrEqual(Pair a, Pair b) { return _mm_cmple_pd(a, b); }
inline Pair equal(Pair a, Pair b) { return _mm_cmpeq_pd(a, b); }

template <WideLanes W>
TANDREL_LANE_FORMULA W less(W a, W b) {
    return {typename W::Vector(a.v < b.v)};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W greater(W a, W b) {
    return {typename W::Vector(a.v > b.v)};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W lessOrEqual(W a, W b) {
    return {typename W::Vector(a.v <= b.v)};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W equal(W a, W b) {
    return {typename W::Vector(a.v == b.v)};
}

// True where a < b is false: a is at least b, or either is not a number.
inline Pair notLess(Pair a, Pair b) { return _mm_cmpnlt_pd(a, b); }

inline Pair notANumber(Pair a) { return _mm_cmpunord_pd(a, a); }

// ---- Masks.

inline Pair either(Pair a, Pair b) { return _mm_or_pd(a, b); }

inline bool anyLane(Pair mask) { return _mm_movemask_pd(mask) != 0; }
inline bool allLanes(Pair mask) { return _mm_movemask_pd(mask) == 3; }
TANDREL_AVX2 inline bool allLanes(Quad mask) { return _mm256_movemask_pd(mask) == 15; }
TANDREL_AVX512 inline bool allLanes(Octet mask) {
    return _mm512_movepi64_mask(_mm512_castpd_si512(mask.v)) == 0xff;
}

// ---- Select: mask ? a : b, lane by lane.

inline Pair select(Pair mask, Pair a, Pair b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

template <WideLanes W>
TANDREL_LANE_FORMULA W select(W mask, W a, W b) {
    return {typename W::Bits(mask.v) ? a.v : b.v};
}

// mask ? a : +0.
inline Pair keepWhere(Pair mask, Pair a) { return _mm_and_pd(mask, a); }
template <WideLanes W>
TANDREL_LANE_FORMULA W keepWhere(W mask, W a) {
    return {typename W::Bits(mask.v) ? a.v : typename W::Vector{}};
}

// ---- Sign and magnitude.

inline Pair abs(Pair a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
inline Pair negate(Pair a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
// A non-negative magnitude with the sign bit of another value, lane by lane.
inline Pair withSignOf(Pair magnitude, Pair value) {
    return _mm_or_pd(magnitude, _mm_and_pd(value, _mm_set1_pd(-0.0)));
}

template <WideLanes W>
TANDREL_LANE_FORMULA W abs(W a) {
    using Bits = typename W::Bits;
    return {typename W::Vector(Bits(a.v) & INT64_MAX)};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W negate(W a) {
    using Bits = typename W::Bits;
    return {typename W::Vector(Bits(a.v) ^ INT64_MIN)};
}
template <WideLanes W>
TANDREL_LANE_FORMULA W withSignOf(W magnitude, W value) {
    using Bits = typename W::Bits;
    return {typename W::Vector(Bits(magnitude.v) | (Bits(value.v) & INT64_MIN))};
}

// ---- Minimum and maximum, with the kernel's rule where an operand is not a number.

inline Pair fmax(Pair a, Pair b) {
    return select(notANumber(b), a, _mm_max_pd(a, b));  // maxpd yields b if a is NaN
}
// The quad forms are intrinsics: GCC compiles the generic a < b ? a : b to a
// compare and a blend, not minpd, where b is a constant held in a register,
// and merges fmax's two selects into two compares, an or and a blend.
TANDREL_AVX2 inline Quad fmax(Quad a, Quad b) {
    return {_mm256_blendv_pd(_mm256_max_pd(a, b), a, _mm256_cmp_pd(b, b, _CMP_UNORD_Q))};
}

// The standard fmin and fmax for a b that is never NaN: minpd and maxpd
// yield b where a is NaN.
inline Pair fminNumber(Pair a, Pair b) { return _mm_min_pd(a, b); }
TANDREL_AVX2 inline Quad fminNumber(Quad a, Quad b) { return {_mm256_min_pd(a, b)}; }
inline Pair fmaxNumber(Pair a, Pair b) { return _mm_max_pd(a, b); }

// ---- Finite values.

// Finite values are kept, the others become +0.
inline Pair finiteOrZero(Pair a) {
    return _mm_and_pd(_mm_cmplt_pd(abs(a), _mm_set1_pd(__builtin_inf())), a);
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

// ---- Masks from flags and back, and stores.

// Lanes of all ones where the flag is set.
inline Pair laneMask(bool left, bool right) {
    return _mm_castsi128_pd(_mm_set_epi64x(right ? -1 : 0, left ? -1 : 0));
}
// The lanes' sign bits: the left lane's in bit 0, the right lane's in bit 1.
inline int signBits(Pair p) { return _mm_movemask_pd(p); }

// Two doubles to memory of any alignment, left first.
inline void store(double* at, Pair p) { _mm_storeu_pd(at, p); }

#else  // 64-bit ARM

// A pair's 128 bits as two integers, for masks and sign bits.
typedef std::int64_t PairBits __attribute__((vector_size(16)));

TANDREL_LANE_FORMULA PairBits bits(Pair p) { return (PairBits)p; }
TANDREL_LANE_FORMULA Pair fromBits(PairBits b) { return (Pair)b; }

inline constexpr std::int64_t kSignBit = INT64_MIN;

// ---- Broadcast, pairs from their parts, and back.

template <>
inline Pair broadcast<Pair>(double x) {
    return Pair{x, x};
}
inline Pair pair(double left, double right) { return Pair{left, right}; }
inline double left(Pair p) { return p[0]; }
inline double right(Pair p) { return p[1]; }

// ---- Comparisons: strict ones are false where either operand is not a number.

inline Pair less(Pair a, Pair b) { return fromBits(a < b); }
inline Pair greater(Pair a, Pair b) { return fromBits(a > b); }
inline Pair lessOrEqual(Pair a, Pair b) { return fromBits(a <= b); }
inline Pair equal(Pair a, Pair b) { return fromBits(a == b); }
// True where a < b is false: a is at least b, or either is not a number.
inline Pair notLess(Pair a, Pair b) { return fromBits(~(a < b)); }
inline Pair notANumber(Pair a) { return fromBits(a != a); }

// ---- Masks.

inline Pair either(Pair a, Pair b) { return fromBits(bits(a) | bits(b)); }

// The lanes' sign bits: the left lane's in bit 0, the right lane's in bit 1.
inline int signBits(Pair p) {
    const PairBits b = bits(p);
    return static_cast<int>((static_cast<std::uint64_t>(b[0]) >> 63) |
                            ((static_cast<std::uint64_t>(b[1]) >> 63) << 1));
}
inline bool anyLane(Pair mask) { return signBits(mask) != 0; }
inline bool allLanes(Pair mask) { return signBits(mask) == 3; }

// Lanes of all ones where the flag is set.
inline Pair laneMask(bool left, bool right) {
    return fromBits(PairBits{left ? -1 : 0, right ? -1 : 0});
}

// ---- Select: mask ? a : b, lane by lane.

inline Pair select(Pair mask, Pair a, Pair b) {
    return fromBits((bits(mask) & bits(a)) | (~bits(mask) & bits(b)));
}
// mask ? a : +0.
inline Pair keepWhere(Pair mask, Pair a) { return fromBits(bits(mask) & bits(a)); }

// ---- Sign and magnitude.

inline Pair abs(Pair a) { return fromBits(bits(a) & ~PairBits{kSignBit, kSignBit}); }
inline Pair negate(Pair a) { return fromBits(bits(a) ^ PairBits{kSignBit, kSignBit}); }
// A non-negative magnitude with the sign bit of another value, lane by lane.
inline Pair withSignOf(Pair magnitude, Pair value) {
    return fromBits(bits(magnitude) | (bits(value) & PairBits{kSignBit, kSignBit}));
}

// ---- Minimum and maximum: SSE2's minpd and maxpd, b unless a is strictly
// smaller (larger); b where either is not a number, and where they are equal.
// Under flush-to-zero x86 returns a subnormal operand as zero, these its
// bits: the kernel's values never come near the subnormal range there.

inline Pair fminNumber(Pair a, Pair b) { return select(less(a, b), a, b); }
inline Pair fmaxNumber(Pair a, Pair b) { return select(greater(a, b), a, b); }
inline Pair fmax(Pair a, Pair b) { return select(notANumber(b), a, fmaxNumber(a, b)); }

// ---- Finite values.

// Finite values are kept, the others become +0.
inline Pair finiteOrZero(Pair a) {
    return keepWhere(less(abs(a), broadcast<Pair>(__builtin_inf())), a);
}

// The quick test of values held in registers: a sum is finite only if all
// its terms are, so the sum times 0 marks them all finite with one
// multiplication. A sum of finite values that overflows marks them not
// finite too; values so marked are then checked with allFinite.
template <class... Rest>
inline Pair finiteMark(Pair first, Rest... rest) {
    return (first + ... + rest) * Pair{0.0, 0.0};
}
inline bool markedFinite(Pair mark) { return signBits(fromBits(mark != Pair{0.0, 0.0})) == 0; }

// Two doubles to memory of any alignment, left first.
inline void store(double* at, Pair p) { std::memcpy(at, &p, sizeof p); }

#endif

}  // namespace tandrel::lanes
