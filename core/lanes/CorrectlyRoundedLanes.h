#pragma once
// The input shaper's two functions on every lane of a register at once,
// correctly rounded: ln(1 - x) for 0 < x < 1, which is log1p(-x), and
// e^t - 1 for -38 <= t < 0, which is expm1(t). Each lane's fast path is a
// short double-double evaluation with an error bound, then a rounding test;
// a lane that fails the test, about one in a thousand or fewer, takes the
// one-value function of CorrectlyRounded.h, so every lane holds the
// correctly rounded value. The evaluations are written once over the lane
// type (double, Pair, Quad, Octet) with lane-wise operations only, so every
// lane type gives the same bits; the table entries are read lane by lane.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/lanes/LaneOps.h"
#include "core/maths/CorrectlyRounded.h"
#include "core/maths/CorrectlyRoundedTables.h"

namespace tandrel::correctlyRounded {

namespace laneDetail {

using lanes::Pair;

// A lane's 64 bits as an unsigned integer, for the exponent and table index.
template <class V>
struct LaneWords;
template <>
struct LaneWords<double> {
    using type = std::uint64_t;
};
template <>
struct LaneWords<Pair> {
    typedef std::uint64_t type __attribute__((vector_size(16)));
};
#if TANDREL_X86
template <>
struct LaneWords<lanes::Quad> {
    typedef std::uint64_t type __attribute__((vector_size(32)));
};
template <>
struct LaneWords<lanes::Octet> {
    typedef std::uint64_t type __attribute__((vector_size(64)));
};
#endif
template <class V>
using Words = typename LaneWords<V>::type;

TANDREL_LANE_FORMULA std::uint64_t wordsOf(double x) { return exact::bitsOf(x); }
TANDREL_LANE_FORMULA Words<Pair> wordsOf(Pair x) { return (Words<Pair>)x; }
template <class V>
TANDREL_LANE_FORMULA V fromWords(Words<V> w) {
    if constexpr (std::is_same_v<V, double>)
        return exact::fromBits(w);
    else if constexpr (std::is_same_v<V, Pair>)
        return (Pair)w;
#if TANDREL_X86
    else
        return V{(typename V::Vector)w};
#endif
}

// Table indices, one per lane. A struct: clang refuses a call that passes
// a wide vector between code with and without its instruction set, and
// does not look into structs.
template <class V>
struct LaneIndex {
    Words<V> words;
};

// table[index] in each lane.
TANDREL_LANE_FORMULA double lookup(const double* table, LaneIndex<double> index) {
    return table[index.words];
}
TANDREL_LANE_FORMULA Pair lookup(const double* table, LaneIndex<Pair> index) {
    return Pair{table[index.words[0]], table[index.words[1]]};
}

#if TANDREL_X86
template <lanes::WideLanes W>
TANDREL_LANE_FORMULA Words<W> wordsOf(W x) {
    return (Words<W>)x.v;
}
TANDREL_AVX2 inline lanes::Quad lookup(const double* table, LaneIndex<lanes::Quad> index) {
    return {_mm256_i64gather_pd(table, (__m256i)index.words, 8)};
}
TANDREL_AVX512 inline lanes::Octet lookup(const double* table, LaneIndex<lanes::Octet> index) {
    // The masked form: GCC 12 warns of the unmasked one's unset first operand.
    return {_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, (__m512i)index.words, table, 8)};
}
#endif

template <class V>
struct Sum {
    V hi, lo;
};

// hi + lo = a + b exactly.
template <class V>
TANDREL_LANE_FORMULA Sum<V> twoSum(V a, V b) {
    const V s = a + b;
    const V bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// hi + lo = a + b exactly, where a's exponent is at least b's.
template <class V>
TANDREL_LANE_FORMULA Sum<V> fastTwoSum(V a, V b) {
    const V s = a + b;
    return {s, b - (s - a)};
}

// hi + lo = a, hi of 26 significant bits and lo of 27 (Veltkamp).
template <class V>
TANDREL_LANE_FORMULA Sum<V> split(V a) {
    const V c = lanes::broadcast<V>(134217729.0) * a;
    const V hi = c - (c - a);
    return {hi, a - hi};
}

}  // namespace laneDetail

// An approximation 2^K (hi + lo) of a value, with |value - 2^K (hi + lo)| <=
// 2^K err, per lane; scale = 2^K.
template <class V>
struct LaneApproximation {
    V hi, lo, err, scale;
};

// ln(1 - x) for 0 < x < 1. 1 - x = s + sLo exactly; s = 2^e m with m in
// [1, 2), c from the table near 1/m, and 1 + r = (m + 2^-e sLo) c, so that
// ln(1 - x) = e ln 2 - ln c + ln(1 + r), |r| <= 2^-9 (below 2^-9.6 but in
// the last interval, whose c is 1/2, so that e ln 2 - ln c is 0 there).
// For x < 2^-10, r = -x and e = c = 1 instead, so the result keeps its
// accuracy relative to x. r is formed with Fast2Sum, exact but where the
// rest b (below 2^-40) outweighs m c - 1, within 2^-92 then.
// ln(1 + r) = r + P(r): P = r^2 (-1/2 + r/3 - ... + r^5/7) in double, with
// the truncation below |r|^8/8 < 2^-75 (and below 2^-83 |x| for small x).
// P is within 2^-50.6 of itself (the square, the coefficients, the Estrin
// steps and the product), the tail sum within 2^-53 of itself; the terms
// left out, r's tail times r (< 2^-71), the truncation, the rounding of b
// (2^-93), r's (2^-92) and the tables' tails (2^-91), stay below 2^-70 for
// x >= 2^-10, below 2^-72 x for x < 2^-10:
//   err = 2^-50 |P| + 2^-70 (x >= 2^-10) or 2^-72 x (x < 2^-10).
// e ln 2 - ln c outweighs r wherever it is not 0 (its exponent is at least
// r's), so Fast2Sum adds the two exactly.
template <class V>
TANDREL_LANE_FORMULA LaneApproximation<V> logOfComplementApproximation(V x) {
    using namespace laneDetail;
    using lanes::broadcast;
    const V one = broadcast<V>(1.0);
    const V s = one - x;
    const V sLo = (one - s) - x;  // Fast2Sum: |1| >= |x|
    const Words<V> bits = wordsOf(s);
    // s is a positive normal number below 1: e in -53..-1, e = -1 where sLo != 0.
    const V m = fromWords<V>((bits & exact::kMantissaBits) | 0x3ff0000000000000ull);
    // m cut to a multiple of 2^-40 (ma) and the rest (mb), below 2^-40.
    const V ma = fromWords<V>((bits & (exact::kMantissaBits & ~0xfffull)) | 0x3ff0000000000000ull);
    const V e = fromWords<V>((bits >> 52) | 0x4330000000000000ull) - broadcast<V>(0x1p52 + 1023);
    const LaneIndex<V> entry{((bits >> 43) & 511) * 3};
    const double* table = &tables::kComplementLog[0].c;
    const V c = lookup(table, entry);
    const V minusLogHead = lookup(table + 1, entry);
    const V minusLogTail = lookup(table + 2, entry);
    // m c - 1 = a + b: ma times the 12-bit c has at most 53 bits, and ma c
    // lies in [1/2, 2], so a is exact; b is below 2^-40.
    const V mb = m - ma;
    const auto small = lanes::less(x, broadcast<V>(0x1p-10));
    const V a = lanes::select(small, lanes::negate(x), ma * c - one);
    const V b = lanes::select(small, broadcast<V>(0.0), (mb + sLo * broadcast<V>(2.0)) * c);
    const Sum<V> r = fastTwoSum(a, b);

    // In pairs of terms (Estrin), so the chain of dependent steps is short.
    const V r2 = r.hi * r.hi;
    const V poly = ((broadcast<V>(-1.0 / 2) + r.hi * broadcast<V>(1.0 / 3)) +
                    r2 * (broadcast<V>(-1.0 / 4) + r.hi * broadcast<V>(1.0 / 5))) +
                   (r2 * r2) * (broadcast<V>(-1.0 / 6) + r.hi * broadcast<V>(1.0 / 7));
    const V p = r2 * poly;

    // e ln2's head plus -ln c's head is exact: both are multiples of 2^-43 below 2^6.
    const V zero = broadcast<V>(0.0);
    const V head =
        lanes::select(small, zero, e * broadcast<V>(tables::kLn2Coarse.head) + minusLogHead);
    const V headTail =
        lanes::select(small, zero, e * broadcast<V>(tables::kLn2Coarse.tail) + minusLogTail);
    const Sum<V> total = fastTwoSum(head, r.hi);
    const V tail = ((total.lo + headTail) + r.lo) + p;
    const Sum<V> result = fastTwoSum(total.hi, tail);
    const V floor = lanes::select(small, x * broadcast<V>(0x1p-72), broadcast<V>(0x1p-70));
    return {result.hi, result.lo, lanes::abs(p) * broadcast<V>(0x1p-50) + floor, one};
}

// e^t - 1 for -38 <= t < 0. t = k ln2/256 + r with |r| <= ln2/512 (2^-9.5)
// in double-double to 2^-85.5 (Fast2Sum of t - k ln2/256's two parts is
// exact but where the first is the smaller, within 2^-89.6 then); e^t = 2^K T (1 + q), K =
// floor(k/256), T = 2^((k mod 256)/256) from the table as a 26-bit head and a tail (to within
// 2^-79), q = e^r - 1 = r + Q, Q = r's tail (1 + r) + r^2 (1/2 + r/6 + ... +
// r^4/720), truncated below 2^-80. With M = 2^-K, M (e^t - 1) = (head - M) +
// head r + tail + tail r + T Q, gathered in double-double, head r exact
// from r's 26- and 27-bit halves; exact but for T Q (Q to 2^-50.2 of
// itself, its polynomial in pairs of terms, and T Q with the sum it enters
// to 2^-51 of |Q|: within 2^-48.8 |Q|; T rounded to a double costs below
// 2^-73), tail r (2^-88.5), the table (2^-79), the truncation, r's error
// and the sums of the small terms (within 2^-100 |result|, below 2^-100 M):
//   err = 2^-48 |Q| + 2^-71 M (k != 0), in units of 2^K.
// For k = 0, T = M = 1 and r = t: the result is r + Q, summed exactly but
// for Q's own error, and err 2^-48 |Q|.
// head - M outweighs head r wherever it is not 0 (it is at least
// 2^(1/256) - 1 > 2^-9, head r below 2^-9.5), so Fast2Sum adds the two exactly.
// The approximation is in units of 2^K, and scaling it by 2^K is exact: the
// result is not smaller than 2^-10.
template <class V>
TANDREL_LANE_FORMULA LaneApproximation<V> expm1BelowZeroApproximation(V t) {
    using namespace laneDetail;
    using lanes::broadcast;
    const V shift = broadcast<V>(0x1.8p52);
    // k = RN(t 256/ln2), held in the low bits of shifted (|k| < 2^14).
    const V shifted = t * broadcast<V>(tables::k256OverLn2) + shift;
    const V k = shifted - shift;
    const V a = t - k * broadcast<V>(tables::kLn2Over256.head);  // exact (Sterbenz)
    const Sum<V> r = fastTwoSum(a, lanes::negate(k * broadcast<V>(tables::kLn2Over256.tail)));

    const V r2 = r.hi * r.hi;
    const V poly = ((broadcast<V>(1.0 / 2) + r.hi * broadcast<V>(1.0 / 6)) +
                    r2 * (broadcast<V>(1.0 / 24) + r.hi * broadcast<V>(1.0 / 120))) +
                   (r2 * r2) * broadcast<V>(1.0 / 720);
    const V q = r.lo + (r.hi * r.lo + r2 * poly);

    // shifted's bits: those of 1.5 2^52 plus k, so k mod 256 is their low
    // byte and the rest, shifted down by 8, ends in K mod 2^12.
    const Words<V> bits = wordsOf(shifted);
    const LaneIndex<V> entry{(bits & 255) * 2};
    const V tHead = lookup(&tables::kExp2Fine[0].head, entry);
    const V tTail = lookup(&tables::kExp2Fine[0].tail, entry);
    const Words<V> scaleBits = ((bits >> 8) << 52) + 0x3ff0000000000000ull;
    const V scale = fromWords<V>(scaleBits);                         // 2^K
    const V unit = fromWords<V>(0x7fe0000000000000ull - scaleBits);  // 2^-K

    const Sum<V> d = fastTwoSum(lanes::negate(unit), tHead);  // M >= 1 and T < 2
    // head r exactly (Dekker, with the head already of 26 bits).
    const Sum<V> rHalves = split(r.hi);
    const V product = tHead * r.hi;
    const V productTail = (tHead * rHalves.hi - product) + tHead * rHalves.lo;
    const Sum<V> sum = fastTwoSum(d.hi, product);
    const V low = (tHead + tTail) * q + ((((d.lo + productTail) + sum.lo) + tTail) + tTail * r.hi);
    const Sum<V> w = fastTwoSum(sum.hi, low);
    const V floor = lanes::select(lanes::equal(k, broadcast<V>(0.0)), broadcast<V>(0.0),
                                  unit * broadcast<V>(0x1p-71));
    return {w.hi, w.lo, lanes::abs(q) * broadcast<V>(0x1p-48) + floor, scale};
}

namespace laneDetail {

// The lanes where hi is RN of every value within err of hi + lo: where
// |lo| + err lies below the distance from hi to the nearer midpoint, half a
// unit in the last place of hi's binade 2^E, H = 2^(E - 53), or 2^(E - 54)
// where hi is a power of two, whose lower neighbour is nearer. The exponent
// of the integer one below hi's bits gives both, and one less the double
// below H: the rounded sum below that leaves the exact one below H. The
// bits are integer operations, beside the floating-point adders. hi is not
// 0; where its binade is below 2^-969 the subtraction wraps to a negative
// number, and the lane is left undecided.
template <class V>
TANDREL_LANE_FORMULA auto decided(V hi, V lo, V err) {
    const Words<V> belowHalfUlp = ((wordsOf(hi) - 1) & 0x7ff0000000000000ull) - ((53ull << 52) + 1);
    return lanes::less(lanes::abs(lo) + err, fromWords<V>(belowHalfUlp));
}

// The lanes whose approximation is undecided (keep's lanes of 0) get the
// one-value function of x's lane: rare, and kept out of the lanes' code.
template <class OneValue>
__attribute__((noinline, cold)) void roundUndecidedLanes(const double* x, double* hi,
                                                         const double* keep, std::size_t lanes,
                                                         OneValue oneValue) {
    for (std::size_t i = 0; i < lanes; ++i)
        if (exact::bitsOf(keep[i]) == 0) hi[i] = oneValue(x[i]);
}

template <class V, class OneValue>
TANDREL_LANE_FORMULA V rounded(V x, LaneApproximation<V> a, OneValue oneValue) {
    // The parts as values of their own: with the structure's members GCC
    // keeps quads in memory, in halves, on the lanes' path.
    const V aHi = a.hi, aLo = a.lo, aErr = a.err, aScale = a.scale;
    const auto keep = decided(aHi, aLo, aErr);
    if constexpr (std::is_same_v<V, double>) {
        return keep ? aHi * aScale : oneValue(x);
    } else {
        V hi = aHi * aScale;
        if (__builtin_expect(!lanes::allLanes(keep), 0)) {
            constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
            double xs[kLanes], his[kLanes], keeps[kLanes];
            std::memcpy(xs, &x, sizeof x);
            std::memcpy(his, &hi, sizeof x);
            std::memcpy(keeps, &keep, sizeof x);
            roundUndecidedLanes(xs, his, keeps, kLanes, oneValue);
            std::memcpy(&hi, his, sizeof x);
        }
        return hi;
    }
}

}  // namespace laneDetail

// log1p(-x) for 0 < x < 1, correctly rounded, on each lane.
template <class V>
TANDREL_LANE_FORMULA V logOfComplement(V x) {
    return laneDetail::rounded(x, logOfComplementApproximation(x),
                               [](double v) { return log1p(-v); });
}

// expm1(t) for -38 <= t < 0, correctly rounded, on each lane.
template <class V>
TANDREL_LANE_FORMULA V expm1BelowZero(V t) {
    return laneDetail::rounded(t, expm1BelowZeroApproximation(t),
                               [](double v) { return expm1(v); });
}

}  // namespace tandrel::correctlyRounded
