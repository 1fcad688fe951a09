#pragma once
// Error-free operations on doubles, the double-double arithmetic built on
// them, and the rounding tests of the correctly rounded functions
// (CorrectlyRounded.h). No fused multiply-add: exact products come from
// Veltkamp's split and Dekker's product, which need only the IEEE operations
// in round to nearest, each rounded on its own: the build's -ffp-contract=off
// (cmake/CompilerFlags.cmake) keeps a compiler from fusing a * b - p.

#include <bit>
#include <cstdint>

#if defined(__i386__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tandrel::exact {

#if defined(__i386__) && defined(__SSE2__)
// The same bit moves through SSE2 registers: 32-bit x86 has no 64-bit
// general registers, and a double rebuilt from two 32-bit stores waits on
// the failed store forwarding of its 64-bit load.
inline std::uint64_t bitsOf(double x) {
    const __m128i v = _mm_castpd_si128(_mm_set_sd(x));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v)) |
           static_cast<std::uint64_t>(
               static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(v, 32))))
               << 32;
}
inline double fromBits(std::uint64_t b) {
    const __m128i v = _mm_unpacklo_epi32(
        _mm_cvtsi32_si128(static_cast<int>(static_cast<std::uint32_t>(b))),
        _mm_cvtsi32_si128(static_cast<int>(static_cast<std::uint32_t>(b >> 32))));
    return _mm_cvtsd_f64(_mm_castsi128_pd(v));
}
#else
inline std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }
inline double fromBits(std::uint64_t b) { return std::bit_cast<double>(b); }
#endif

inline constexpr std::uint64_t kSignBit = 0x8000000000000000ull;
inline constexpr std::uint64_t kMantissaBits = 0x000fffffffffffffull;

inline double magnitude(double x) { return fromBits(bitsOf(x) & ~kSignBit); }
inline bool signBit(double x) { return (bitsOf(x) & kSignBit) != 0; }
inline double withSign(double x, bool negative) {
    return fromBits((bitsOf(x) & ~kSignBit) | (negative ? kSignBit : 0));
}

// The biased exponent field.
inline int exponentField(double x) { return static_cast<int>((bitsOf(x) >> 52) & 0x7ff); }

// 2^e for -1022 <= e <= 1023.
inline double powerOfTwo(int e) { return fromBits(static_cast<std::uint64_t>(e + 1023) << 52); }

// x 2^k for a normal x whose product is normal: the exponent field moves.
inline double scaleNormal(double x, int k) {
    return fromBits(bitsOf(x) + (static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) << 52));
}

// An integer below 2^53, converted exactly.
inline double fromInteger(std::uint64_t v) {
    // 2^52 + v's low 52 bits, less 2^52, plus the top bit: every step is exact.
    const double low = fromBits(0x4330000000000000ull | (v & kMantissaBits)) - 4503599627370496.0;
    return (v >> 52) ? low + 4503599627370496.0 : low;
}

struct DoubleDouble {
    double hi, lo;
};

// hi + lo = a + b exactly, hi = RN(a + b) (Knuth's two-sum).
inline DoubleDouble twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The same where |a| >= |b| or a = 0 (Dekker's fast two-sum).
inline DoubleDouble fastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo, each with at most 26 significant bits (Veltkamp), |a| < 2^995.
inline DoubleDouble split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// hi + lo = a b exactly, hi = RN(a b) (Dekker), where a b neither overflows nor
// comes within 2^53 of the subnormal range (|a b| >= 2^-969).
inline DoubleDouble twoProduct(double a, double b) {
    const double p = a * b;
    const DoubleDouble x = split(a), y = split(b);
    const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}

// twoProduct with both splits given: products sharing an operand split it once.
inline DoubleDouble twoProduct(double a, DoubleDouble aSplit, double b, DoubleDouble bSplit) {
    const double p = a * b;
    const double e = ((aSplit.hi * bSplit.hi - p) + aSplit.hi * bSplit.lo + aSplit.lo * bSplit.hi) +
                     aSplit.lo * bSplit.lo;
    return {p, e};
}

// hi + lo = a^2 exactly, under twoProduct's conditions: one split fewer.
inline DoubleDouble twoSquare(double a) {
    const double p = a * a;
    const DoubleDouble x = split(a);
    const double e = ((x.hi * x.hi - p) + 2.0 * (x.hi * x.lo)) + x.lo * x.lo;
    return {p, e};
}

// Double-double operations on normalised pairs (|lo| <= ulp(hi)/2). Each bound
// is on the relative error of the result against the exact operation on the
// pairs' exact values.

// |error| <= 2^-103 |a b|: the dropped a.lo b.lo is below 2^-106 |a b|, the
// two rounded cross products and the sums below 2^-104 |a b| together.
inline DoubleDouble mul(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// |error| <= 2^-104 |a b|.
inline DoubleDouble mul(DoubleDouble a, double b) {
    const DoubleDouble p = twoProduct(a.hi, b);
    return fastTwoSum(p.hi, p.lo + a.lo * b);
}

// |error| <= 2^-103 (|a| + |b|): exact two-sum of the heads, the tails rounded twice.
inline DoubleDouble add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble s = twoSum(a.hi, b.hi);
    return fastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

// |error| <= 2^-100 |a / b|: a first quotient from the rounded reciprocal
// (within 2^-51.4 relative), the remainder a - b q from the pair product
// (2^-104 |a|), and a correction, the remainder times the reciprocal, whose
// own relative error of 2^-52 on a term of 2^-51.4 adds 2^-103.4: 2^-102.5
// together. One division.
inline DoubleDouble div(DoubleDouble a, DoubleDouble b) {
    const double reciprocal = 1.0 / b.hi;
    const double q = a.hi * reciprocal;
    const DoubleDouble p = mul(b, q);
    const double remainder = ((a.hi - p.hi) - p.lo) + a.lo;
    return fastTwoSum(q, remainder * reciprocal);
}

// The rounding test: true when every value within err of hi + lo rounds to
// nearest to hi, that is when |lo| + err is below half the gap to hi's
// neighbour on either side (the gap below a power of two is half the one
// above). With u at least |lo| + err, hi + u and hi - u both rounding back to
// hi say exactly that: were u half a gap or more on one side, that sum would
// reach the midpoint, and only an exact midpoint can round back, which u's
// slack rules out. The slack (1 + 2^-50) puts u above the exact |lo| + err
// despite the two roundings of 2^-53 each. hi is finite and nonzero.
inline bool roundsToHead(double hi, double lo, double err) {
    const double u = (magnitude(lo) + err) * (1.0 + 0x1p-50);
    return hi + u == hi && hi - u == hi;
}

// RN(2^k v) for a positive v within err of hi + lo (hi > 0, |lo| <= ulp(hi)/2),
// overflow to infinity and subnormal results included, when the error bound
// decides it. A subnormal result is rounded once, on the grid of 2^-1074.
inline bool roundScaled(double hi, double lo, double err, int k, double& out) {
    const int e = exponentField(hi) - 1023 + k;  // hi 2^k lies in [2^e, 2^(e+1))
    if (e >= -1022) {
        if (!roundsToHead(hi, lo, err)) return false;
        out = e > 1023 ? fromBits(0x7ff0000000000000ull) : scaleNormal(hi, k);
        return true;
    }
    if (e < -1077) {  // v 2^k < 2^-1076 (1 + 2^-52): below half the least subnormal
        out = 0.0;
        return true;
    }
    // Units of 2^-1074: v 2^(k+1074) lies below 2^52, hi's scaled copy is exact.
    const int s = 1074 + k;
    const double scale = powerOfTwo(s);
    const double hs = hi * scale;
    const double shifted = hs + 4503599627370496.0;  // 2^52 + the nearest integer, ties to even
    const double q = shifted - 4503599627370496.0;
    const double d = (hs - q) + lo * scale;  // hs - q is exact (Sterbenz or q = 0)
    if ((magnitude(d) + err * scale) * (1.0 + 0x1p-50) >= 0.5) return false;
    // q <= 2^52 is the bit pattern of q 2^-1074: the bits of 2^52 + q less those
    // of 2^52 (for q = 2^52 the exponent's step gives the same).
    out = fromBits(bitsOf(shifted) - 0x4330000000000000ull);
    return true;
}

}  // namespace tandrel::exact
