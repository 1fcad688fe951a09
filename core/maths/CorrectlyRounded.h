#pragma once
// pow, cos, tan, log1p and expm1, correctly rounded: each returns the exact
// mathematical value rounded to nearest, ties to even, so every platform,
// processor and compiler gets the same bits. Special values follow C's
// Annex F.
//
// Each function first evaluates in double-double arithmetic (ExactArithmetic.h)
// with an error bound derived below, and returns when that bound decides the
// rounding (Ziv's strategy). Otherwise a slow path recomputes in 256-bit
// arithmetic (WideFloat.h) to within 2^-220 relative; pow with a small
// positive integer exponent falls back to the exact integer power instead.
// The fast paths leave fewer than one input in 10^4 to the slow path (one in
// 10^5 to 10^6 of the kernel's inputs), which takes 3 to 8 microseconds.
//
// Every bound below is on the absolute error of an approximation hi + lo,
// derived in the comment where it is used; the tests check each against
// MPFR on millions of inputs (tests/correct_rounding).

#include <cstdint>

#include "core/maths/CorrectlyRoundedTables.h"
#include "core/maths/ExactArithmetic.h"
#include "core/maths/WideFloat.h"

namespace tandrel::correctlyRounded {

namespace detail {

using exact::bitsOf;
using exact::DoubleDouble;
using exact::fromBits;
using exact::magnitude;

inline constexpr double kInfinity = __builtin_inf();
inline double quietNaN() { return __builtin_nan(""); }

// The series coefficients (-1)^(n+1)/n of ln(1 + r), rounded, n = 0..14 (0 unused).
inline constexpr double kLogCoefficient[15] = {0.0,       1.0,      -1.0 / 2,  1.0 / 3,  -1.0 / 4,
                                               1.0 / 5,   -1.0 / 6, 1.0 / 7,   -1.0 / 8, 1.0 / 9,
                                               -1.0 / 10, 1.0 / 11, -1.0 / 12, 1.0 / 13, -1.0 / 14};

// The relative error bound of the slow paths' results.
inline constexpr int kWideErrorBits = 220;

// ---------------------------------------------------------------------------
// Logarithm: u = 2^e m with m in [1, 2), c from the table near 1/m, r = m c - 1
// exactly, ln u = e ln 2 - ln c + ln(1 + r), |r| < 2^-7 (2^-7.8 but in the
// first bin). Values of m from 2 - 2^-7 up are halved, so that u near 1 from
// below lands in the first bin, where c = 1 and r = m - 1.
struct LogReduction {
    int e;
    const tables::LogEntry* entry;
    double rh, rl;  // r = rh + rl exactly, |rl| <= ulp(rh)/2
};

// u positive and finite.
inline LogReduction reduceLog(double u) {
    std::uint64_t b = bitsOf(u);
    int e = static_cast<int>(b >> 52) - 1023;
    if ((b >> 52) == 0) {  // subnormal: normalise, exactly
        b = bitsOf(u * 0x1p54);
        e = static_cast<int>(b >> 52) - 1023 - 54;
    }
    int i = static_cast<int>((b >> 45) & 127);
    double m = fromBits((b & exact::kMantissaBits) | 0x3ff0000000000000ull);
    if (i == 127) {
        m *= 0.5;
        ++e;
        i = 0;
    }
    const tables::LogEntry& entry = tables::kLog[i];
    // m = ma + mb, ma = m rounded to a multiple of 2^-41 (at most 42 bits:
    // the sum with 3 2^10 rounds there), |mb| <= 2^-42 a multiple of m's ulp
    // (at most 12 bits), so ma c (c has 11) and mb c are exact; ma c lies
    // within 2^-7 of 1, so ma c - 1 is exact (Sterbenz).
    const double ma = (m + 3072.0) - 3072.0;
    const double mb = m - ma;
    const DoubleDouble r = exact::twoSum(ma * entry.c - 1.0, mb * entry.c);
    return {e, &entry, r.hi, r.lo};
}

// e ln 2 + (-ln c) + h with its error terms gathered: the heads are summed
// exactly, the tails once in double; the sum's rounding errors are below
// 2^-103 of the largest term.
inline DoubleDouble sumLogTerms(int e, const tables::LogEntry& entry, DoubleDouble series) {
    const double ed = e;
    const DoubleDouble a = exact::twoSum(ed * tables::kLn2[0], entry.minusLogC.head);  // both exact
    const DoubleDouble b = exact::twoSum(a.hi, series.hi);
    const double tail = a.lo + b.lo +
                        (ed * tables::kLn2[1] + (ed * tables::kLn2[2] + entry.minusLogC.tail)) +
                        series.lo;
    return exact::fastTwoSum(b.hi, tail);
}

// ln x for a positive finite x, to within 2^-86 |ln x|. The series
// ln(1 + r) = r - r^2/2 + ... - r^14/14 is split for a short dependency
// chain: (r - r^2/2) + r^3 (1/3 - r/4) + r^5 C(r), with C = 1/5 - r/6 + ...
// in double. r^2 is exact from the product but for 2 rh rl (2^-105 |r|^2);
// r^3 (1/3 - r/4) in double-double (2^-101 of a term below 2^-14.6 |r|);
// r^5 C, below 2^-37.3 |r|, in double to 3 2^-53 of itself: 2^-88.7 |r|; the
// truncation below |r|^14/14 < 2^-101 |r|; the two sums 2^-103. So the series
// lies within 2^-88 |ln(1 + r)|. Where e = 0 and c = 1 that is the result;
// elsewhere |ln x| > 2^-8 and the table and ln 2 terms add 2^-103 of at most
// 745: 2^-86 |ln x| in all.
inline DoubleDouble logPrecise(double x) {
    const LogReduction red = reduceLog(x);
    const double r = red.rh;
    double c = kLogCoefficient[14];
    for (int n = 13; n >= 5; --n) c = c * r + kLogCoefficient[n];
    const DoubleDouble rr = {red.rh, red.rl};
    const DoubleDouble sq = exact::twoSquare(r);
    const DoubleDouble square = exact::fastTwoSum(sq.hi, sq.lo + 2.0 * r * red.rl);
    const DoubleDouble cube = exact::mul(square, rr);
    // 1/3 - r/4: 1/3 as a pair, r/4 exact.
    const DoubleDouble third = {0x1.5555555555555p-2, 0x1.5555555555555p-56};
    const DoubleDouble middle = exact::add(third, DoubleDouble{-0.25 * red.rh, -0.25 * red.rl});
    const DoubleDouble low = exact::add(rr, DoubleDouble{-0.5 * square.hi, -0.5 * square.lo});
    const DoubleDouble high = exact::mul(cube, middle);
    const DoubleDouble series =
        exact::add(exact::add(low, high), DoubleDouble{cube.hi * square.hi * c, 0.0});
    return sumLogTerms(red.e, *red.entry, series);
}

// ---------------------------------------------------------------------------
// Exponential: t = k ln2/64 + r with |r| <= ln2/128 (1 + 2^-40), e^t =
// 2^(k >> 6) 2^((k & 63)/64) e^r. |t| < 746 keeps |k| < 2^17, so k times the
// two 36-bit parts of ln2/64 is exact.
struct Exponential {
    int scale;       // e^t = 2^scale v
    DoubleDouble v;  // in [1 - 2^-7, 2 + 2^-6]
};

// e^(th + tl) = 2^scale table (1 + p), |tl| <= ulp(th)/2 and |th| < 746, the
// table value and p = e^r - 1 as pairs. p = r + r^2/2 + r^3 (1/6 + r/24 +
// ... + r^5/40320): the cubic tail (below 2^-25.17) in double to 4.5 2^-53
// of itself (the rounded square, cube and product, 1/6 and the last Horner
// step), 2^-75.97; its truncation r^9/9! < 2^-86; r^2/2 exact but for
// 2 rh rl (2^-120); r itself to 2^-97 (the tail of ln2/64 and tl rounded
// once). With the table value (2^-106) and the product and sum of expCore
// in double-double (2^-102), table (1 + p) lies within 2^-75 of e^r times
// the table's 2^((k & 63)/64).
struct ExponentialParts {
    int scale;
    DoubleDouble table, p;
};

inline ExponentialParts expParts(double th, double tl) {
    const double kd = (th * tables::k64OverLn2 + 0x1.8p52) - 0x1.8p52;
    const int k = static_cast<int>(kd);
    const double a = th - kd * tables::kLn2Over64[0];  // exact (Sterbenz, or k = 0)
    const DoubleDouble s = exact::twoSum(a, -(kd * tables::kLn2Over64[1]));
    const DoubleDouble r = exact::twoSum(s.hi, s.lo + (tl - kd * tables::kLn2Over64[2]));
    const double rh = r.hi;
    const DoubleDouble sq = exact::twoSquare(rh);
    double tail = 1.0 / 40320;
    tail = tail * rh + 1.0 / 5040;
    tail = tail * rh + 1.0 / 720;
    tail = tail * rh + 1.0 / 120;
    tail = tail * rh + 1.0 / 24;
    tail = tail * rh + 1.0 / 6;
    const double cube = sq.hi * rh;
    // p = rh + sq/2 + (rl + rh rl + cube tail)
    const DoubleDouble head = exact::fastTwoSum(rh, sq.hi * 0.5);
    const double pLow = head.lo + sq.lo * 0.5 + r.lo + rh * r.lo + cube * tail;
    const tables::Pair& t = tables::kExp2[k & 63];
    return {k >> 6, {t.head, t.tail}, exact::fastTwoSum(head.hi, pLow)};
}

// e^(th + tl) to within 2^-75 relative (see expParts).
inline Exponential expCore(double th, double tl) {
    const ExponentialParts e = expParts(th, tl);
    return {e.scale, exact::add(e.table, exact::mul(e.table, e.p))};
}

// ---------------------------------------------------------------------------
// Argument reduction for cos and tan: x 2/pi = 4n + quadrant + f with
// |f| <= 1/2, from the 53-bit integer mantissa of |x| times a window of 2/pi's
// bits (Payne and Hanek). Bits of 2/pi weighing 2^-j with 2^(E - j) >= 4 for
// x = M 2^E give multiples of 4 and are left out; the window of `Words` words
// after them misses less than 2^(53 - fractionBits) quarter turns.
template <int Words>
struct QuarterTurns {
    static constexpr int kProductWords = Words + 2;
    int quadrant;
    bool negative;                          // sign of f
    std::uint32_t fraction[kProductWords];  // |f| 2^fractionBits, little-endian
    int fractionBits;
    int topBit;  // highest set bit of fraction, -1 if zero

    // |f|'s relative error is then below 2^(53 - topBit).
    explicit QuarterTurns(double x) {
        const std::uint64_t b = bitsOf(x);
        const std::uint64_t mantissa = (b & exact::kMantissaBits) | (1ull << 52);
        const int e = static_cast<int>((b >> 52) & 0x7ff) - 1075;  // |x| = mantissa 2^e, x normal
        const int first = e >= 2 ? (e - 2) / 32 : 0;  // words before it give multiples of 4
        std::uint32_t window[Words];
        for (int i = 0; i < Words; ++i) window[i] = tables::kTwoOverPiBits[first + Words - 1 - i];
        std::uint32_t p[kProductWords] = {};
        const std::uint32_t m[2] = {static_cast<std::uint32_t>(mantissa),
                                    static_cast<std::uint32_t>(mantissa >> 32)};
        for (int i = 0; i < 2; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < Words; ++j) {
                const std::uint64_t t =
                    static_cast<std::uint64_t>(m[i]) * window[j] + p[i + j] + carry;
                p[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            p[i + Words] = static_cast<std::uint32_t>(carry);
        }
        fractionBits = 32 * (first + Words) - e;  // between 32 Words - 33 and 32 Words + 53
        auto bit = [&](int pos) { return (p[pos / 32] >> (pos % 32)) & 1u; };
        quadrant = static_cast<int>(bit(fractionBits) | (bit(fractionBits + 1) << 1));
        // Keep the bits below the binary point.
        for (int i = 0; i < kProductWords; ++i) {
            const int low = 32 * i;
            if (low >= fractionBits)
                p[i] = 0;
            else if (low + 32 > fractionBits)
                p[i] &= (1u << (fractionBits - low)) - 1;
        }
        negative = bit(fractionBits - 1) != 0;
        if (negative) {  // f - 1: the magnitude is 2^fractionBits - fraction
            quadrant = (quadrant + 1) & 3;
            std::int64_t borrow = 0;
            for (int i = 0; i < kProductWords; ++i) {
                const std::int64_t t = -static_cast<std::int64_t>(p[i]) - borrow;
                p[i] = static_cast<std::uint32_t>(t);
                borrow = t < 0 ? 1 : 0;
            }
            for (int i = 0; i < kProductWords; ++i) {  // drop the borrow's bits above the point
                const int low = 32 * i;
                if (low >= fractionBits)
                    p[i] = 0;
                else if (low + 32 > fractionBits)
                    p[i] &= (1u << (fractionBits - low)) - 1;
            }
        }
        for (int i = 0; i < kProductWords; ++i) fraction[i] = p[i];
        topBit = -1;
        for (int i = kProductWords - 1; i >= 0 && topBit < 0; --i)
            if (fraction[i]) topBit = 32 * i + 31 - __builtin_clz(fraction[i]);
    }

    std::uint64_t word(int i) const { return i >= 0 && i < kProductWords ? fraction[i] : 0; }

    // Bits lowest .. lowest + 52 of the fraction (zeros below bit 0).
    std::uint64_t bits53(int lowest) const {
        if (lowest < 0) return lowest <= -53 ? 0 : (bits53(0) << -lowest) & ((1ull << 53) - 1);
        const int i = lowest / 32, shift = lowest % 32;
        const std::uint64_t low = word(i) | word(i + 1) << 32;
        const std::uint64_t v = shift == 0 ? low : (low >> shift) | (word(i + 2) << (64 - shift));
        return v & ((1ull << 53) - 1);
    }

    // f as a pair, truncated to 106 bits (2^-105 relative).
    DoubleDouble asPair() const {
        const double hi =
            exact::fromInteger(bits53(topBit - 52)) * exact::powerOfTwo(topBit - 52 - fractionBits);
        const double lo = exact::fromInteger(bits53(topBit - 105)) *
                          exact::powerOfTwo(topBit - 105 - fractionBits);
        return {negative ? -hi : hi, negative ? -lo : lo};
    }

    wide::WideFloat asWide() const {
        std::uint32_t copy[kProductWords];
        for (int i = 0; i < kProductWords; ++i) copy[i] = fraction[i];
        return wide::detail::fromLimbs(copy, kProductWords, 32 * kProductWords - fractionBits,
                                       negative);
    }
};

// sin r and cos r for |r| <= pi/4 (1 + 2^-50), r = rh + rl, as pairs with
// one absolute error bound for both: r = i/64 + t, |t| <= 1/128 (1 + 2^-40),
// sin(i/64 + t) = S + S (cos t - 1) + C t + C (sin t - t), and cos alike.
// sin t - t = t^3 (-1/6 + ... + t^6/362880) - th^2 tl/2 in double:
// truncation below 2^-100 |t|, rounding below 2^-53 |t|^3 (four roundings of
// 2^-53 on a value of |t|^3/6), tl's second-order terms below 2^-120;
// cos t - 1 = -th^2/2 exactly from the product, plus -th tl and
// t^4 (1/24 - ...) in double (2^-85). The table values carry
// 2^-106, the products and sums 2^-101 of the result: the error bounds are
// 2^-52 |th|^3 + 2^-99, but for sin where i = 0 (S = 0, C = 1 exactly)
// 2^-52 |th|^3 + 2^-99 |sin r|.
struct SinCos {
    DoubleDouble sin, cos;
    double sinErr, cosErr;
};

// Only the parts asked for are computed.
template <bool kSin = true, bool kCos = true>
inline SinCos sinCosCore(double rh, double rl) {
    const bool negative = rh < 0;
    const double a = magnitude(rh), al = negative ? -rl : rl;
    // i = round(64 a) exactly (a sum with 0.5 could round up past a tie),
    // so that a lies within [(i - 1/2)/64, (i + 1/2)/64] and a - i/64 is
    // exact: Sterbenz for i > 0.
    const double scaled = a * 64.0;
    const int whole = static_cast<int>(scaled);
    const int i = whole + (scaled - whole >= 0.5 ? 1 : 0);
    const double th = a - i * 0x1p-6;
    const double tl = al;
    const double t2 = th * th;
    double ps = 1.0 / 362880;
    ps = ps * t2 - 1.0 / 5040;
    ps = ps * t2 + 1.0 / 120;
    ps = ps * t2 - 1.0 / 6;
    const double cube = th * t2;
    // sin t - t, with its first-order change in tl: (cos th - 1) tl.
    const double sinTail = cube * ps - 0.5 * t2 * tl;
    double pc = -1.0 / 3628800;
    pc = pc * t2 + 1.0 / 40320;
    pc = pc * t2 - 1.0 / 720;
    pc = pc * t2 + 1.0 / 24;
    const DoubleDouble sq = exact::twoSquare(th);
    const double cmHead = -0.5 * sq.hi;  // exact
    const double cmTail = -0.5 * sq.lo - th * tl + (t2 * t2) * pc;
    const tables::SinCosEntry& entry = tables::kSinCos[i];
    const double sh = entry.sin.head, sl = entry.sin.tail, ch = entry.cos.head, cl = entry.cos.tail;
    const DoubleDouble shSplit = {entry.sinSplit.head, entry.sinSplit.tail};
    const DoubleDouble chSplit = {entry.cosSplit.head, entry.cosSplit.tail};
    const DoubleDouble thSplit = exact::split(th), cmSplit = exact::split(cmHead);

    DoubleDouble sinR = {}, cosR = {};
    if constexpr (kSin) {  // S + C th + S cmHead, heads exactly, then the small terms
        const DoubleDouble cT = exact::twoProduct(ch, chSplit, th, thSplit);
        const DoubleDouble sC = exact::twoProduct(sh, shSplit, cmHead, cmSplit);
        const DoubleDouble s1 = exact::twoSum(sh, cT.hi);
        const DoubleDouble s2 = exact::twoSum(s1.hi, sC.hi);
        const double sinLow = s1.lo + s2.lo + sl + cT.lo + cl * th + ch * tl + sC.lo + sh * cmTail +
                              sl * cmHead + ch * sinTail;
        sinR = exact::fastTwoSum(s2.hi, sinLow);
        if (negative) sinR = {-sinR.hi, -sinR.lo};
    }
    if constexpr (kCos) {  // C - S th + C cmHead
        const DoubleDouble sT = exact::twoProduct(sh, shSplit, th, thSplit);
        const DoubleDouble cC = exact::twoProduct(ch, chSplit, cmHead, cmSplit);
        const DoubleDouble c1 = exact::twoSum(ch, -sT.hi);
        const DoubleDouble c2 = exact::twoSum(c1.hi, cC.hi);
        const double cosLow = c1.lo + c2.lo + cl - sT.lo - sl * th - sh * tl + cC.lo + ch * cmTail +
                              cl * cmHead - sh * sinTail;
        cosR = exact::fastTwoSum(c2.hi, cosLow);
    }
    const double seriesError = 0x1p-52 * magnitude(cube);
    return {sinR, cosR, seriesError + 0x1p-99 * (i > 0 ? 1.0 : magnitude(sinR.hi)),
            seriesError + 0x1p-99};
}

// The same to 2^-240 in WideFloat, by the Taylor series (|r| <= pi/4 + 2^-50:
// 30 terms each reach below 2^-262 of the sum).
struct WideSinCos {
    wide::WideFloat sin, cos;
};

inline WideSinCos sinCosWide(const wide::WideFloat& r) {
    const wide::WideFloat r2 = wide::mul(r, r);
    wide::WideFloat sinTerm = r, cosTerm = wide::fromInteger(1);
    wide::WideFloat sinSum = sinTerm, cosSum = cosTerm;
    for (std::uint32_t n = 1; n <= 32; ++n) {
        cosTerm = wide::negate(wide::div(wide::mul(cosTerm, r2), (2 * n - 1) * (2 * n)));
        sinTerm = wide::negate(wide::div(wide::mul(sinTerm, r2), (2 * n) * (2 * n + 1)));
        cosSum = wide::add(cosSum, cosTerm);
        sinSum = wide::add(sinSum, sinTerm);
    }
    return {sinSum, cosSum};
}

// The reduced argument r in WideFloat and the slow path's error bits: |f|'s
// relative error 2^(53 - topBit) on top of the series' 2^-240.
struct WideReduced {
    wide::WideFloat r;
    int quadrant;
    int errorBits;
};

// For x >= 0.
inline WideReduced reduceWide(double x) {
    if (x < 0x1.921fb54442d18p-1) return {wide::fromDouble(x), 0, kWideErrorBits};
    const QuarterTurns<12> turns(x);
    const wide::WideFloat halfPi =
        wide::fromConstant(tables::kWideHalfPi.limbs, tables::kWideHalfPi.exponent);
    const int bits = turns.topBit - 53 - 4;
    return {wide::mul(turns.asWide(), halfPi), turns.quadrant,
            bits < kWideErrorBits ? bits : kWideErrorBits};
}

// ---------------------------------------------------------------------------
// ln u in WideFloat for u > 0: u = 2^E f, f in [sqrt(1/2), sqrt 2),
// ln f = 2 atanh s, s = (f - 1)/(f + 1), |s| < 0.172: f - 1 is exact, the
// series runs until its terms fall below 2^-262 of s. To within 2^-246.
inline wide::WideFloat logWide(const wide::WideFloat& u) {
    int e = u.exponent;
    wide::WideFloat f = wide::scale(u, -e);
    if (wide::approximate(f) < 0.7071067811865476) {
        f = wide::scale(f, 1);
        --e;
    }
    const wide::WideFloat one = wide::fromInteger(1);
    const wide::WideFloat s = wide::mul(wide::sub(f, one), wide::reciprocal(wide::add(f, one)));
    wide::WideFloat sum = s;
    if (!s.isZero()) {
        const wide::WideFloat s2 = wide::mul(s, s);
        wide::WideFloat power = s;
        for (std::uint32_t n = 3;; n += 2) {
            power = wide::mul(power, s2);
            if (power.isZero() || power.exponent < s.exponent - 262) break;
            sum = wide::add(sum, wide::div(power, n));
        }
    }
    const wide::WideFloat ln2 =
        wide::fromConstant(tables::kWideLn2.limbs, tables::kWideLn2.exponent);
    return wide::add(wide::mul(wide::fromInteger(e), ln2), wide::scale(sum, 1));
}

// e^t = 2^k (1 + m) in WideFloat, |t| < 2^11: t = k ln 2 + r, |r| < 0.35,
// m = expm1(r) from expm1(r 2^-20) by its series and twenty doublings
// expm1(2a) = expm1(a) (2 + expm1(a)), which keep the relative error of m
// within 2^-246.
struct WideExponential {
    int k;
    wide::WideFloat m;
};

inline WideExponential expWide(const wide::WideFloat& t) {
    const wide::WideFloat ln2 =
        wide::fromConstant(tables::kWideLn2.limbs, tables::kWideLn2.exponent);
    const double estimate = wide::approximate(t) * 1.4426950408889634;
    const int k = static_cast<int>(estimate < 0 ? estimate - 0.5 : estimate + 0.5);
    const wide::WideFloat r = wide::scale(wide::sub(t, wide::mul(wide::fromInteger(k), ln2)), -20);
    wide::WideFloat m = r, term = r;
    if (!r.isZero()) {
        for (std::uint32_t n = 2; n < 40; ++n) {
            term = wide::div(wide::mul(term, r), n);
            if (term.isZero() || term.exponent < r.exponent - 262) break;
            m = wide::add(m, term);
        }
    }
    for (int i = 0; i < 20; ++i) m = wide::add(wide::mul(m, m), wide::scale(m, 1));
    return {k, m};
}

// ---------------------------------------------------------------------------
// x^n exactly for a positive normal or subnormal x and 1 <= n <= 64, rounded
// once: the odd part of the mantissa (53 bits) raised to n has at most 3392 bits.
inline double powerExact(double x, int n, bool negative) {
    const std::uint64_t b = bitsOf(x);
    const int field = static_cast<int>(b >> 52);
    std::uint64_t mantissa = b & exact::kMantissaBits;
    if (field != 0) mantissa |= 1ull << 52;
    int e = (field == 0 ? 1 : field) - 1075;
    while ((mantissa & 1) == 0) mantissa >>= 1, ++e;
    constexpr int kMaxLimbs = 108;
    std::uint32_t acc[kMaxLimbs] = {1};
    int length = 1;
    const std::uint32_t m[2] = {static_cast<std::uint32_t>(mantissa),
                                static_cast<std::uint32_t>(mantissa >> 32)};
    for (int step = 0; step < n; ++step) {
        std::uint32_t next[kMaxLimbs] = {};
        for (int i = 0; i < 2; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < length; ++j) {
                const std::uint64_t t =
                    static_cast<std::uint64_t>(m[i]) * acc[j] + next[i + j] + carry;
                next[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            next[i + length] = static_cast<std::uint32_t>(carry);
        }
        length += 2;
        while (length > 1 && next[length - 1] == 0) --length;
        for (int j = 0; j < length; ++j) acc[j] = next[j];
    }
    return wide::roundInteger(acc, length, e * n, negative);
}

// x^n for a positive x and 2 <= n <= 64: x = 2^e m, m^n by squarings and
// products in double-double, then rounded with the scale 2^(e n); the exact
// power where that bound does not decide. m^2 is exact from the product,
// and the product starts from the first power it takes. Each further
// operation's result carries its own 2^-103 on top of its operands'
// relative errors, a squaring's twice (the second-order terms are below
// 2^-190): the error counts in units of 2^-103, small integers summed
// exactly: 1 for n = 3, 4 for n = 10, at most 31 (n = 63 and 64).
inline double powerSmallInteger(double x, int n, bool negative) {
    std::uint64_t b = bitsOf(x);
    int e = static_cast<int>(b >> 52) - 1023;
    if ((b >> 52) == 0) {  // subnormal: normalise
        const double scaled = x * 0x1p54;
        b = bitsOf(scaled);
        e = static_cast<int>(b >> 52) - 1023 - 54;
    }
    const double m = fromBits((b & exact::kMantissaBits) | 0x3ff0000000000000ull);
    const bool odd = n & 1;
    DoubleDouble result = {m, 0.0}, power = exact::twoSquare(m);
    double resultError = 0.0, powerError = 0.0;
    bool started = odd;  // whether result holds a power yet
    for (int k = n >> 1;;) {
        if (k & 1) {
            if (started) {
                result = exact::mul(result, power);
                resultError += powerError + 1.0;
            } else {
                result = power;
                resultError = powerError;
                started = true;
            }
        }
        k >>= 1;
        if (k == 0) break;
        power = exact::mul(power, power);
        powerError = 2.0 * powerError + 1.0;
    }
    const double err = result.hi * (resultError * 0x1p-103) * (1.0 + 0x1p-50);
    double out;
    if (exact::roundScaled(result.hi, result.lo, err, e * n, out)) return negative ? -out : out;
    return powerExact(x, n, negative);
}

// ---------------------------------------------------------------------------
// The fast paths. Each gives an approximation 2^scale (hi + lo) of the exact
// result with |exact - 2^scale (hi + lo)| <= 2^scale err, |lo| <= ulp(hi)/2.
struct Approximation {
    double hi, lo, err;
    int scale;
};

// RN of the exact value when the approximation's bound decides it.
inline bool decide(const Approximation& a, double& out) {
    if (a.scale == 0 && a.hi != 0.0 && exact::exponentField(a.hi) != 0x7ff) {
        if (!exact::roundsToHead(a.hi, a.lo, a.err)) return false;
        out = a.hi;
        return true;
    }
    const bool negative = a.hi < 0;
    if (!exact::roundScaled(negative ? -a.hi : a.hi, negative ? -a.lo : a.lo, a.err, a.scale, out))
        return false;
    if (negative) out = -out;
    return true;
}

// ln(1 + x) for 2^-54 <= |x|, -1 < x < infinity.
inline Approximation log1pApproximation(double x) {
    if (magnitude(x) < 0x1p-7) {
        // x - x^2/2 + x^3 (1/3 - x/4 + ... + x^8/11): truncation below
        // |x|^12/12 < 2^-80 |x|^3; x^2/2 exact from the product; the cubic tail
        // in double to 2^-51.2 of itself (the rounded cube, coefficients and
        // Horner steps): err = 2^-52 |x|^3 + 2^-100 |result|.
        double tail = kLogCoefficient[11];
        for (int n = 10; n >= 3; --n) tail = tail * x + kLogCoefficient[n];
        const DoubleDouble sq = exact::twoSquare(x);
        const double cube = sq.hi * x;
        const DoubleDouble head = exact::fastTwoSum(x, -0.5 * sq.hi);
        const DoubleDouble result = exact::fastTwoSum(head.hi, head.lo - 0.5 * sq.lo + cube * tail);
        return {result.hi, result.lo, 0x1p-52 * magnitude(cube) + 0x1p-100 * magnitude(result.hi),
                0};
    }
    // 1 + x = uh + ul exactly; ln(uh + ul) = ln uh + ul/uh (the dropped
    // (ul/uh)^2/2 is below 2^-107), ln uh by the table and
    // ln(1 + r) = r - r^2/2 + r^3 (1/3 - r/4 + ... - r^7/10): truncation
    // below |r|^11/11 < 2^-80, r^2 exact from the product but for 2 rh rl
    // (2^-67 |r|^2, taken in double), the cubic tail (below 2^-22.6) to 2^-51.2
    // of itself: 2^-73.8. The table and ln 2 terms add 2^-103 |result|:
    // err = 2^-73 + 2^-100 |result|, with |result| > 2^-7.1.
    const DoubleDouble u = exact::twoSum(1.0, x);
    const LogReduction red = reduceLog(u.hi);
    const double r = red.rh;
    double tail = kLogCoefficient[10];
    for (int n = 9; n >= 3; --n) tail = tail * r + kLogCoefficient[n];
    const DoubleDouble sq = exact::twoSquare(r);
    const DoubleDouble head = exact::fastTwoSum(r, -0.5 * sq.hi);
    const double low =
        head.lo + red.rl - 0.5 * sq.lo - r * red.rl + (sq.hi * r) * tail + u.lo / u.hi;
    const DoubleDouble result = sumLogTerms(red.e, *red.entry, exact::fastTwoSum(head.hi, low));
    return {result.hi, result.lo, 0x1p-73 + 0x1p-100 * magnitude(result.hi), 0};
}

inline double log1pSlow(double x) {
    const wide::WideFloat u = wide::add(wide::fromInteger(1), wide::fromDouble(x));
    return wide::roundToDouble(logWide(u), kWideErrorBits);
}

// e^x - 1 for 2^-54 <= |x|, -38 <= x < 710.
inline Approximation expm1Approximation(double x) {
    if (magnitude(x) < 0x1p-7) {
        // x + x^2/2 + x^3 (1/6 + x/24 + ... + x^7/10!): truncation below
        // |x|^11/11! < 2^-80 |x|^3; the tail in double to 2^-51.4 of itself:
        // err = 2^-52 |x|^3 + 2^-100 |result|.
        double tail = 1.0 / 3628800;
        tail = tail * x + 1.0 / 362880;
        tail = tail * x + 1.0 / 40320;
        tail = tail * x + 1.0 / 5040;
        tail = tail * x + 1.0 / 720;
        tail = tail * x + 1.0 / 120;
        tail = tail * x + 1.0 / 24;
        tail = tail * x + 1.0 / 6;
        const DoubleDouble sq = exact::twoSquare(x);
        const double cube = sq.hi * x;
        const DoubleDouble head = exact::fastTwoSum(x, 0.5 * sq.hi);
        const DoubleDouble result = exact::fastTwoSum(head.hi, head.lo + 0.5 * sq.lo + cube * tail);
        return {result.hi, result.lo, 0x1p-52 * magnitude(cube) + 0x1p-100 * magnitude(result.hi),
                0};
    }
    // e^x - 1 = 2^K (v - 2^-K), v = T (1 + p) to within 2^-75 |v| as in
    // expCore, |v| < T (1 + 2^-7): (T - 2^-K) + T p with the heads summed
    // exactly and the tails (below 2^-50 |v|) rounded once, 2^-103 |v|,
    // within that bound's margin; |v - 2^-K| is at least 2^-7.1 |v|.
    const ExponentialParts e = expParts(x, 0.0);
    const int k = e.scale;
    const DoubleDouble d = k <= 1022 ? exact::twoSum(e.table.hi, -exact::powerOfTwo(-k))
                                     : DoubleDouble{e.table.hi, 0.0};
    const DoubleDouble tp = exact::twoProduct(e.table.hi, e.p.hi);
    const DoubleDouble sum = exact::twoSum(d.hi, tp.hi);
    const double low =
        d.lo + tp.lo + sum.lo + e.table.lo + (e.table.hi * e.p.lo + e.table.lo * e.p.hi);
    const DoubleDouble w = exact::fastTwoSum(sum.hi, low);
    return {w.hi, w.lo, 0x1p-75 * (e.table.hi + e.table.hi * 0x1p-7) + 0x1p-100 * magnitude(w.hi),
            k};
}

inline double expm1Slow(double x) {
    const WideExponential p = expWide(wide::fromDouble(x));
    if (p.k == 0) return wide::roundToDouble(p.m, kWideErrorBits);
    const wide::WideFloat one = wide::fromInteger(1);
    const wide::WideFloat value = wide::sub(wide::scale(wide::add(one, p.m), p.k), one);
    return wide::roundToDouble(value, kWideErrorBits);
}

// x^y for x > 0 finite, y finite, with e^(y ln x) within [2^-1076, 2^1024 (1 + 2^-40)]
// judged by the rounded product; `outside` says when it is not, and then
// which way: +1 overflow, -1 underflow.
inline Approximation powApproximation(double x, double y, int& outside) {
    const DoubleDouble l = logPrecise(x);
    // Beyond these bounds |y| < 2^63, so the exact product below does not overflow.
    const double estimate = l.hi * y;
    outside = estimate >= 710.0 ? 1 : estimate <= -746.0 ? -1 : 0;
    if (outside) return {};
    // t = y ln x to within 2^-85 |t| (the logarithm's 2^-86, the product's 2^-104);
    // e^t to within 2^-75 relative, with t's error carried over: |t| 2^-85.
    const DoubleDouble t = exact::mul(l, y);
    const Exponential e = expCore(t.hi, t.lo);
    return {e.v.hi, e.v.lo, e.v.hi * (0x1p-75 + 0x1p-85 * magnitude(t.hi)), e.scale};
}

inline double powSlow(double x, double y) {
    const wide::WideFloat t = wide::mul(wide::fromDouble(y), logWide(wide::fromDouble(x)));
    const WideExponential p = expWide(t);
    const wide::WideFloat value = wide::scale(wide::add(wide::fromInteger(1), p.m), p.k);
    return wide::roundToDouble(value, kWideErrorBits);
}

// cos x and tan x for 2^-27 <= x < infinity: r = x - quadrant pi/2 for
// x >= pi/4, by Cody and Waite's three-part subtraction below 2^10 (2^-126
// absolute), above by the window of 2/pi (relative 2^(53 - topBit), and
// 2^-102 from the pair and the product by pi/2), carried into sin r and
// cos r as an absolute error.
struct Reduced {
    DoubleDouble r;
    int quadrant;
    double carriedError;  // absolute, on sin r and cos r
};

inline Reduced reduce(double x) {
    if (x < 0x1.921fb54442d18p-1) return {{x, 0.0}, 0, 0.0};
    if (x < 0x1p10) {
        // r = x - k pi/2 with pi/2 in three parts (Cody and Waite), k < 2^10:
        // x - k P1 is exact (Sterbenz), k P2 exact and subtracted exactly,
        // k P3 rounded (2^-129) and the parts' sum within 2^-140 of pi/2:
        // |r|'s absolute error stays below 2^-126.
        const double kd = (x * 0.6366197723675814 + 0x1.8p52) - 0x1.8p52;
        const DoubleDouble s =
            exact::twoSum(x - kd * tables::kHalfPiParts[0], -(kd * tables::kHalfPiParts[1]));
        return {exact::twoSum(s.hi, s.lo - kd * tables::kHalfPiParts[2]), static_cast<int>(kd) & 3,
                0x1p-126};
    }
    const QuarterTurns<8> turns(x);
    const DoubleDouble r =
        exact::mul(turns.asPair(), DoubleDouble{tables::kHalfPi.head, tables::kHalfPi.tail});
    return {r, turns.quadrant, magnitude(r.hi) * (exact::powerOfTwo(53 - turns.topBit) + 0x1p-102)};
}

inline Approximation cosApproximation(double x) {
    const Reduced red = reduce(x);
    if (red.quadrant & 1) {
        const SinCos sc = sinCosCore<true, false>(red.r.hi, red.r.lo);
        const DoubleDouble v = red.quadrant == 1 ? DoubleDouble{-sc.sin.hi, -sc.sin.lo} : sc.sin;
        return {v.hi, v.lo, sc.sinErr + red.carriedError, 0};
    }
    const SinCos sc = sinCosCore<false, true>(red.r.hi, red.r.lo);
    const DoubleDouble v = red.quadrant == 2 ? DoubleDouble{-sc.cos.hi, -sc.cos.lo} : sc.cos;
    return {v.hi, v.lo, sc.cosErr + red.carriedError, 0};
}

inline double cosSlow(double x) {
    const WideReduced wr = reduceWide(x);
    const WideSinCos w = sinCosWide(wr.r);
    wide::WideFloat value = (wr.quadrant & 1) ? w.sin : w.cos;
    if (wr.quadrant == 1 || wr.quadrant == 2) value = wide::negate(value);
    return wide::roundToDouble(value, wr.errorBits);
}

// tan = sin/cos or -cos/sin: the quotient's relative error is the sum of
// the operands' and the division's 2^-100.
inline Approximation tanApproximation(double x) {
    const Reduced red = reduce(x);
    const SinCos sc = sinCosCore(red.r.hi, red.r.lo);
    DoubleDouble result;
    if (red.quadrant & 1) {
        result = exact::div(sc.cos, sc.sin);
        result = {-result.hi, -result.lo};
    } else {
        result = exact::div(sc.sin, sc.cos);
    }
    const double sinErr = sc.sinErr + red.carriedError, cosErr = sc.cosErr + red.carriedError;
    const double relative =
        (sinErr / magnitude(sc.sin.hi) + cosErr / magnitude(sc.cos.hi)) * (1.0 + 0x1p-50) +
        0x1p-100;
    return {result.hi, result.lo, magnitude(result.hi) * relative * (1.0 + 0x1p-50), 0};
}

inline double tanSlow(double x) {
    const WideReduced wr = reduceWide(x);
    const WideSinCos w = sinCosWide(wr.r);
    const wide::WideFloat value = (wr.quadrant & 1)
                                      ? wide::negate(wide::mul(w.cos, wide::reciprocal(w.sin)))
                                      : wide::mul(w.sin, wide::reciprocal(w.cos));
    return wide::roundToDouble(value, wr.errorBits);
}

}  // namespace detail

// ln(1 + x).
inline double log1p(double x) {
    using namespace detail;
    // |ln(1 + x) - x| < x^2/2 <= 2^-55 |x| is below a quarter ulp of x.
    if (magnitude(x) < 0x1p-54) return x;
    if (!(x > -1.0)) return x == -1.0 ? -kInfinity : quietNaN();
    if (x == kInfinity) return x;
    double out;
    if (decide(log1pApproximation(x), out)) return out;
    return log1pSlow(x);
}

// e^x - 1.
inline double expm1(double x) {
    using namespace detail;
    // |e^x - 1 - x| < x^2 <= 2^-54 |x| is below a quarter ulp of x.
    if (magnitude(x) < 0x1p-54) return x;
    if (x != x) return x;
    if (x >= 710.0) return kInfinity;  // e^710 - 1 > 2^1024
    if (x < -38.0) return -1.0;        // e^x < 2^-54, half the gap above -1
    double out;
    if (decide(expm1Approximation(x), out)) return out;
    return expm1Slow(x);
}

// x^y.
inline double pow(double x, double y) {
    using namespace detail;
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const double ay = magnitude(y);
    const double ax = magnitude(x);
    if (ay == kInfinity) {
        if (ax == 1.0) return 1.0;
        return (ax < 1.0) == (y < 0) ? kInfinity : 0.0;
    }
    // y an integer, and odd?
    const int yField = exact::exponentField(y);
    bool integer, odd;
    if (yField < 1023) {
        integer = odd = false;
    } else if (yField >= 1075) {
        integer = true;
        odd = yField == 1075 && (bitsOf(y) & 1);
    } else {
        const int fractionBits = 1075 - yField;
        const std::uint64_t mantissa = bitsOf(y) & exact::kMantissaBits;
        integer = (mantissa & ((1ull << fractionBits) - 1)) == 0;
        odd = integer && ((mantissa | (1ull << 52)) >> fractionBits & 1);
    }
    const bool negativeBase = exact::signBit(x);
    if (ax == 0.0) {
        if (y < 0) return odd ? exact::withSign(kInfinity, negativeBase) : kInfinity;
        return odd ? x : 0.0;
    }
    if (ax == kInfinity) {
        if (y < 0) return odd && negativeBase ? -0.0 : 0.0;
        return odd && negativeBase ? -kInfinity : kInfinity;
    }
    if (negativeBase && !integer) return quietNaN();
    const bool negative = negativeBase && odd;
    // x = -1 (x = 1 returned above): |x|^y = 1 exactly. y ln |x| is not
    // formed, since the split of a y beyond about 2^997 for its exact product
    // overflows.
    if (ax == 1.0) return negative ? -1.0 : 1.0;
    if (y == 1.0) return x;
    if (integer && y >= 2.0 && y <= 64.0)
        return powerSmallInteger(ax, static_cast<int>(y), negative);
    int outside;
    const Approximation a = powApproximation(ax, y, outside);
    double out;
    if (outside > 0)
        out = kInfinity;
    else if (outside < 0)
        out = 0.0;
    else if (!decide(a, out))
        out = powSlow(ax, y);
    return negative ? -out : out;
}

// cos x.
inline double cos(double x) {
    using namespace detail;
    const double ax = magnitude(x);
    // 1 - x^2/2 lies within 2^-55 of 1: rounds to 1 (half the gap below is 2^-54).
    if (ax < 0x1p-27) return 1.0;
    if (ax == kInfinity || x != x) return x - x;
    double out;
    if (decide(cosApproximation(ax), out)) return out;
    return cosSlow(ax);
}

// tan x.
inline double tan(double x) {
    using namespace detail;
    const double ax = magnitude(x);
    // x + x^3/3 lies within 2^-55 |x| of x, below half an ulp.
    if (ax < 0x1p-27) return x;
    if (ax == kInfinity || x != x) return x - x;
    double out;
    if (!decide(tanApproximation(ax), out)) out = tanSlow(ax);
    return exact::signBit(x) ? -out : out;
}

}  // namespace tandrel::correctlyRounded
