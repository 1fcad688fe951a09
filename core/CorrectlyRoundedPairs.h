#pragma once
// log1p and expm1 on both lanes of a pair at once, correctly rounded: the
// fast paths of CorrectlyRounded.h, operation for operation, on the lanes
// together, with the table entries read per lane. The same error bounds
// hold (see log1pApproximation and expm1Approximation there) and the same
// rounding test decides, so a lane whose test passes holds the correctly
// rounded value; a lane whose test fails, or a pair whose lanes lie outside
// the fast path's range (small, special, or in different branches), takes
// the scalar function per lane.

#include <cstdint>

#include "core/CorrectlyRounded.h"
#include "core/LaneOps.h"

namespace tandrel::correctlyRounded {

#if TANDREL_X86

namespace pairs {

using lanes::Pair;

struct PairDD {
    Pair hi, lo;
};

TANDREL_LANE_FORMULA Pair all(double x) { return lanes::broadcast<Pair>(x); }

TANDREL_LANE_FORMULA PairDD twoSum(Pair a, Pair b) {
    const Pair s = a + b;
    const Pair bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

TANDREL_LANE_FORMULA PairDD fastTwoSum(Pair a, Pair b) {
    const Pair s = a + b;
    return {s, b - (s - a)};
}

TANDREL_LANE_FORMULA PairDD split(Pair a) {
    const Pair c = all(134217729.0) * a;
    const Pair hi = c - (c - a);
    return {hi, a - hi};
}

TANDREL_LANE_FORMULA PairDD twoProduct(Pair a, Pair b) {
    const Pair p = a * b;
    const PairDD x = split(a), y = split(b);
    const Pair e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}

TANDREL_LANE_FORMULA PairDD twoSquare(Pair a) {
    const Pair p = a * a;
    const PairDD x = split(a);
    const Pair e = ((x.hi * x.hi - p) + all(2.0) * (x.hi * x.lo)) + x.lo * x.lo;
    return {p, e};
}

// exact::roundsToHead on each lane: a mask of the lanes it decides.
TANDREL_LANE_FORMULA Pair roundsToHead(Pair hi, Pair lo, Pair err) {
    const Pair u = (lanes::abs(lo) + err) * all(1.0 + 0x1p-50);
    return _mm_and_pd(lanes::equal(hi + u, hi), lanes::equal(hi - u, hi));
}

TANDREL_LANE_FORMULA Pair lanesOf(double left, double right) { return lanes::pair(left, right); }

// log1pApproximation's branch for |x| >= 2^-7, -1 < x < 2^1000, on both lanes.
TANDREL_LANE_FORMULA Pair log1pWide(Pair x, Pair& decided) {
    const PairDD u = twoSum(all(1.0), x);
    // detail::reduceLog per lane: u.hi is a positive normal number here.
    int e[2];
    const tables::LogEntry* entry[2];
    double halve[2];
    for (int lane = 0; lane < 2; ++lane) {
        const std::uint64_t b = exact::bitsOf(lane == 0 ? lanes::left(u.hi) : lanes::right(u.hi));
        e[lane] = static_cast<int>(b >> 52) - 1023;
        int i = static_cast<int>((b >> 45) & 127);
        halve[lane] = 1.0;
        if (i == 127) {
            halve[lane] = 0.5;
            ++e[lane];
            i = 0;
        }
        entry[lane] = &tables::kLog[i];
    }
    const __m128i mantissa =
        _mm_or_si128(_mm_and_si128(_mm_castpd_si128(u.hi),
                                   _mm_set1_epi64x(static_cast<long long>(exact::kMantissaBits))),
                     _mm_set1_epi64x(0x3ff0000000000000LL));
    const Pair m = _mm_castsi128_pd(mantissa) * lanesOf(halve[0], halve[1]);
    const Pair c = lanesOf(entry[0]->c, entry[1]->c);
    const Pair ma = (m + all(3072.0)) - all(3072.0);
    const Pair mb = m - ma;
    const PairDD red = twoSum(ma * c - all(1.0), mb * c);

    const Pair r = red.hi;
    Pair tail = all(detail::kLogCoefficient[10]);
    for (int n = 9; n >= 3; --n) tail = tail * r + all(detail::kLogCoefficient[n]);
    const PairDD sq = twoSquare(r);
    const PairDD head = fastTwoSum(r, all(-0.5) * sq.hi);
    const Pair low =
        head.lo + red.lo - all(0.5) * sq.lo - r * red.lo + (sq.hi * r) * tail + u.lo / u.hi;
    const PairDD series = fastTwoSum(head.hi, low);

    // detail::sumLogTerms.
    const Pair ed = lanesOf(e[0], e[1]);
    const PairDD a = twoSum(ed * all(tables::kLn2[0]),
                            lanesOf(entry[0]->minusLogC.head, entry[1]->minusLogC.head));
    const PairDD s = twoSum(a.hi, series.hi);
    const Pair logTail = a.lo + s.lo +
                         (ed * all(tables::kLn2[1]) +
                          (ed * all(tables::kLn2[2]) +
                           lanesOf(entry[0]->minusLogC.tail, entry[1]->minusLogC.tail))) +
                         series.lo;
    const PairDD result = fastTwoSum(s.hi, logTail);
    decided =
        roundsToHead(result.hi, result.lo, all(0x1p-73) + all(0x1p-100) * lanes::abs(result.hi));
    return result.hi;
}

// expm1Approximation's branch for |x| >= 2^-7, -38 <= x < 700, on both lanes:
// there 2^scale is normal and so is the result, and scaling by it is exact.
TANDREL_LANE_FORMULA Pair expm1Wide(Pair x, Pair& decided) {
    // detail::expParts with tl = 0.
    const Pair kd = (x * all(tables::k64OverLn2) + all(0x1.8p52)) - all(0x1.8p52);
    const Pair aa = x - kd * all(tables::kLn2Over64[0]);
    const PairDD s = twoSum(aa, -(kd * all(tables::kLn2Over64[1])));
    const PairDD r = twoSum(s.hi, s.lo + (all(0.0) - kd * all(tables::kLn2Over64[2])));
    const Pair rh = r.hi;
    const PairDD sq = twoSquare(rh);
    Pair tail = all(1.0 / 40320);
    tail = tail * rh + all(1.0 / 5040);
    tail = tail * rh + all(1.0 / 720);
    tail = tail * rh + all(1.0 / 120);
    tail = tail * rh + all(1.0 / 24);
    tail = tail * rh + all(1.0 / 6);
    const Pair cube = sq.hi * rh;
    const PairDD head = fastTwoSum(rh, sq.hi * all(0.5));
    const Pair pLow = head.lo + sq.lo * all(0.5) + r.lo + rh * r.lo + cube * tail;
    const PairDD p = fastTwoSum(head.hi, pLow);
    const __m128i k32 = _mm_cvtpd_epi32(kd);
    const int k[2] = {_mm_cvtsi128_si32(k32), _mm_cvtsi128_si32(_mm_srli_si128(k32, 4))};
    const tables::Pair& t0 = tables::kExp2[k[0] & 63];
    const tables::Pair& t1 = tables::kExp2[k[1] & 63];
    const PairDD table = {lanesOf(t0.head, t1.head), lanesOf(t0.tail, t1.tail)};
    const int scale[2] = {k[0] >> 6, k[1] >> 6};

    const PairDD d =
        twoSum(table.hi, -lanesOf(exact::powerOfTwo(-scale[0]), exact::powerOfTwo(-scale[1])));
    const PairDD tp = twoProduct(table.hi, p.hi);
    const PairDD sum = twoSum(d.hi, tp.hi);
    const Pair low = d.lo + tp.lo + sum.lo + table.lo + (table.hi * p.lo + table.lo * p.hi);
    const PairDD w = fastTwoSum(sum.hi, low);
    const Pair err =
        all(0x1p-75) * (table.hi + table.hi * all(0x1p-7)) + all(0x1p-100) * lanes::abs(w.hi);
    decided = roundsToHead(w.hi, w.lo, err);
    return w.hi * lanesOf(exact::powerOfTwo(scale[0]), exact::powerOfTwo(scale[1]));
}

TANDREL_LANE_FORMULA bool inWideRange(Pair x, double lowest, double highest) {
    const Pair a = lanes::abs(x);
    return lanes::allLanes(
        _mm_and_pd(_mm_and_pd(lanes::notLess(a, all(0x1p-7)), lanes::greater(x, all(lowest))),
                   lanes::less(x, all(highest))));
}

}  // namespace pairs

// ln(1 + x) on each lane.
TANDREL_LANE_FORMULA lanes::Pair log1p(lanes::Pair x) {
    if (pairs::inWideRange(x, -1.0, 0x1p1000)) {
        lanes::Pair decided;
        const lanes::Pair y = pairs::log1pWide(x, decided);
        const int mask = _mm_movemask_pd(decided);
        if (mask == 3) return y;
        return lanes::pair(mask & 1 ? lanes::left(y) : log1p(lanes::left(x)),
                           mask & 2 ? lanes::right(y) : log1p(lanes::right(x)));
    }
    return lanes::pair(log1p(lanes::left(x)), log1p(lanes::right(x)));
}

// e^x - 1 on each lane.
TANDREL_LANE_FORMULA lanes::Pair expm1(lanes::Pair x) {
    if (pairs::inWideRange(x, -38.0 - 0x1p-40, 700.0)) {
        lanes::Pair decided;
        const lanes::Pair y = pairs::expm1Wide(x, decided);
        const int mask = _mm_movemask_pd(decided);
        if (mask == 3) return y;
        return lanes::pair(mask & 1 ? lanes::left(y) : expm1(lanes::left(x)),
                           mask & 2 ? lanes::right(y) : expm1(lanes::right(x)));
    }
    return lanes::pair(expm1(lanes::left(x)), expm1(lanes::right(x)));
}

#else  // 64-bit ARM: each lane takes the one-value functions.

TANDREL_LANE_FORMULA lanes::Pair log1p(lanes::Pair x) {
    return lanes::pair(log1p(lanes::left(x)), log1p(lanes::right(x)));
}

TANDREL_LANE_FORMULA lanes::Pair expm1(lanes::Pair x) {
    return lanes::pair(expm1(lanes::left(x)), expm1(lanes::right(x)));
}

#endif

}  // namespace tandrel::correctlyRounded
