#pragma once
// WideFloat: a binary floating-point number with a 256-bit significand, for
// the rare slow path of the correctly rounded functions, and the exact
// rounding of a long integer times a power of two to a double. Fixed size, no
// allocation; 32-bit limbs with 64-bit products, so every target computes
// the same bits.
//
// Error model: every operation truncates its result to 256 bits, so each
// add, sub, mul and division by a small integer is exact to within 2^-254
// of its result (add and sub: of the larger operand, which is at most twice
// the result whenever their exponents differ by 2 or more; below that the
// guard limb keeps the subtraction exact).

#include <cstdint>

#include "core/maths/ExactArithmetic.h"

namespace tandrel::wide {

inline constexpr int kLimbs = 8;

struct WideFloat {
    std::uint32_t limb[kLimbs] = {};  // little-endian; limb[7]'s top bit set unless zero
    int exponent = 0;  // |value| = 0.limbs 2^exponent, in [2^(exponent-1), 2^exponent)
    bool negative = false;

    bool isZero() const { return limb[kLimbs - 1] == 0; }
};

namespace detail {

inline int leadingZeros(std::uint32_t v) { return v == 0 ? 32 : __builtin_clz(v); }

// Shifts m[0..n) left so its top bit is set; returns the shift, or -1 if m is zero.
inline int normalizeLimbs(std::uint32_t* m, int n) {
    int top = n - 1;
    while (top >= 0 && m[top] == 0) --top;
    if (top < 0) return -1;
    const int words = n - 1 - top;
    const int bits = leadingZeros(m[top]);
    for (int i = n - 1; i >= 0; --i) {
        const int from = i - words;
        const std::uint32_t hi = from >= 0 ? m[from] : 0;
        const std::uint32_t lo = from >= 1 ? m[from - 1] : 0;
        m[i] = bits == 0 ? hi : (hi << bits) | (lo >> (32 - bits));
    }
    return words * 32 + bits;
}

// dst[0..n) = src[0..n) >> shift, bits shifted out dropped.
inline void shiftRight(const std::uint32_t* src, int n, int shift, std::uint32_t* dst) {
    const int words = shift / 32, bits = shift % 32;
    for (int i = 0; i < n; ++i) {
        const int from = i + words;
        const std::uint32_t lo = from < n ? src[from] : 0;
        const std::uint32_t hi = from + 1 < n ? src[from + 1] : 0;
        dst[i] = bits == 0 ? lo : (lo >> bits) | (hi << (32 - bits));
    }
}

inline WideFloat fromLimbs(std::uint32_t* m, int n, int exponent, bool negative) {
    WideFloat w;
    const int shift = normalizeLimbs(m, n);
    if (shift < 0) return w;
    for (int i = 0; i < kLimbs; ++i) w.limb[i] = m[n - kLimbs + i];
    w.exponent = exponent - shift;
    w.negative = negative;
    return w;
}

// -1, 0, 1 as |a| <, =, > |b|.
inline int compareMagnitude(const WideFloat& a, const WideFloat& b) {
    if (a.isZero() || b.isZero()) return a.isZero() ? (b.isZero() ? 0 : -1) : 1;
    if (a.exponent != b.exponent) return a.exponent < b.exponent ? -1 : 1;
    for (int i = kLimbs - 1; i >= 0; --i)
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    return 0;
}

}  // namespace detail

inline WideFloat fromDouble(double x) {
    std::uint64_t bits = exact::bitsOf(x);
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & exact::kMantissaBits;
    if (field != 0) mantissa |= 1ull << 52;
    // x = mantissa 2^(e - 52), e = field - 1023 (field 0: 2^-1074 units)
    const int e = (field == 0 ? 1 : field) - 1023;
    std::uint32_t m[kLimbs] = {};
    m[0] = static_cast<std::uint32_t>(mantissa);
    m[1] = static_cast<std::uint32_t>(mantissa >> 32);
    return detail::fromLimbs(m, kLimbs, e - 52 + 32 * kLimbs, negative);
}

inline WideFloat fromInteger(std::int64_t v) {
    const bool negative = v < 0;
    const std::uint64_t u =
        negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::uint32_t m[kLimbs] = {};
    m[0] = static_cast<std::uint32_t>(u);
    m[1] = static_cast<std::uint32_t>(u >> 32);
    return detail::fromLimbs(m, kLimbs, 32 * kLimbs, negative);
}

inline WideFloat fromConstant(const std::uint32_t (&mostSignificantFirst)[kLimbs], int exponent) {
    WideFloat w;
    for (int i = 0; i < kLimbs; ++i) w.limb[i] = mostSignificantFirst[kLimbs - 1 - i];
    w.exponent = exponent;
    return w;
}

inline WideFloat negate(WideFloat a) {
    a.negative = !a.negative;
    return a;
}

// a 2^k, exact.
inline WideFloat scale(WideFloat a, int k) {
    a.exponent += k;
    return a;
}

inline WideFloat add(const WideFloat& a, const WideFloat& b) {
    if (a.isZero()) return b;
    if (b.isZero()) return a;
    const bool aLarger = detail::compareMagnitude(a, b) >= 0;
    const WideFloat& x = aLarger ? a : b;
    const WideFloat& y = aLarger ? b : a;
    // One guard limb below the significands.
    std::uint32_t xs[kLimbs + 2] = {}, ys[kLimbs + 2] = {}, r[kLimbs + 2] = {};
    for (int i = 0; i < kLimbs; ++i) xs[i + 1] = x.limb[i], ys[i + 1] = y.limb[i];
    const int shift = x.exponent - y.exponent;
    if (shift >= 32 * (kLimbs + 1)) return x;
    detail::shiftRight(ys, kLimbs + 2, shift, ys);
    if (x.negative == y.negative) {
        std::uint64_t carry = 0;
        for (int i = 0; i < kLimbs + 2; ++i) {
            const std::uint64_t t = static_cast<std::uint64_t>(xs[i]) + ys[i] + carry;
            r[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    } else {
        std::int64_t borrow = 0;
        for (int i = 0; i < kLimbs + 2; ++i) {
            const std::int64_t t = static_cast<std::int64_t>(xs[i]) - ys[i] - borrow;
            r[i] = static_cast<std::uint32_t>(t);
            borrow = t < 0 ? 1 : 0;
        }
    }
    return detail::fromLimbs(r, kLimbs + 2, x.exponent + 32, x.negative);
}

inline WideFloat sub(const WideFloat& a, const WideFloat& b) { return add(a, negate(b)); }

inline WideFloat mul(const WideFloat& a, const WideFloat& b) {
    if (a.isZero() || b.isZero()) return WideFloat{};
    std::uint32_t r[2 * kLimbs] = {};
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < kLimbs; ++j) {
            const std::uint64_t t =
                static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + r[i + j] + carry;
            r[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        r[i + kLimbs] = static_cast<std::uint32_t>(carry);
    }
    return detail::fromLimbs(r, 2 * kLimbs, a.exponent + b.exponent, a.negative != b.negative);
}

inline WideFloat mul(const WideFloat& a, std::uint32_t k) {
    std::uint32_t r[kLimbs + 1] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(a.limb[i]) * k + carry;
        r[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    r[kLimbs] = static_cast<std::uint32_t>(carry);
    return detail::fromLimbs(r, kLimbs + 1, a.exponent + 32, a.negative);
}

// a / k for 0 < k < 2^32, with a guard limb of quotient.
inline WideFloat div(const WideFloat& a, std::uint32_t k) {
    std::uint32_t q[kLimbs + 1] = {};
    std::uint64_t remainder = 0;
    for (int i = kLimbs - 1; i >= 0; --i) {
        const std::uint64_t cur = (remainder << 32) | a.limb[i];
        q[i + 1] = static_cast<std::uint32_t>(cur / k);
        remainder = cur % k;
    }
    q[0] = static_cast<std::uint32_t>((remainder << 32) / k);
    return detail::fromLimbs(q, kLimbs + 1, a.exponent, a.negative);
}

// The top 53 bits as a double: within 2^-52 of a, for seeds and estimates;
// exponents are clamped to the double range.
inline double approximate(const WideFloat& a) {
    if (a.isZero()) return 0.0;
    const std::uint64_t top = (static_cast<std::uint64_t>(a.limb[kLimbs - 1]) << 21) |
                              (a.limb[kLimbs - 2] >> 11);  // 53 bits: value = top 2^(exponent-53)
    int e = a.exponent - 53;
    double v = exact::fromInteger(top);
    while (e > 1000) v *= exact::powerOfTwo(1000), e -= 1000;
    while (e < -1000) v *= exact::powerOfTwo(-1000), e += 1000;
    v *= exact::powerOfTwo(e);
    return a.negative ? -v : v;
}

// 1 / d by Newton's iteration y + y (1 - d y) from a double seed: the
// relative error squares each step, 2^-52, 2^-104, 2^-208, then the
// operations' 2^-252.
inline WideFloat reciprocal(const WideFloat& d) {
    WideFloat y = fromDouble(1.0 / approximate(d));
    const WideFloat one = fromInteger(1);
    for (int i = 0; i < 4; ++i) y = add(y, mul(y, sub(one, mul(d, y))));
    return y;
}

// RN(m 2^binaryExponent) for the integer m[0..n) (little-endian, 32-bit
// limbs), subnormal results and overflow included, ties to even.
inline double roundInteger(const std::uint32_t* m, int n, int binaryExponent, bool negative) {
    int top = n - 1;
    while (top >= 0 && m[top] == 0) --top;
    if (top < 0) return negative ? -0.0 : 0.0;
    const int topBit = top * 32 + 31 - detail::leadingZeros(m[top]);
    const int e = topBit + binaryExponent;  // the value lies in [2^e, 2^(e+1))
    const int lsb = e - 52 > -1074 ? e - 52 : -1074;
    const int shift = lsb - binaryExponent;  // bits of m below the kept ones
    auto bit = [&](int pos) -> std::uint32_t {
        return pos < 0 || pos >= 32 * n ? 0 : (m[pos / 32] >> (pos % 32)) & 1;
    };
    std::uint64_t q = 0;
    for (int pos = topBit; pos >= shift && pos >= 0; --pos) q = (q << 1) | bit(pos);
    if (shift < 0) q <<= -shift;
    if (shift > 0 && bit(shift - 1)) {
        bool sticky = false;
        for (int pos = shift - 2; pos >= 0 && !sticky; --pos) sticky = bit(pos) != 0;
        if (sticky || (q & 1)) ++q;
    }
    int lsbExponent = lsb;
    if (q >> 53) q >>= 1, ++lsbExponent;
    std::uint64_t bits;
    if (lsbExponent + 52 > 1023)
        bits = 0x7ff0000000000000ull;
    else if (q >> 52)
        bits = (static_cast<std::uint64_t>(lsbExponent + 52 + 1023) << 52) |
               (q & exact::kMantissaBits);
    else
        bits = q;  // subnormal, lsbExponent = -1074
    return exact::fromBits(bits | (negative ? exact::kSignBit : 0));
}

// RN(v) for a v within 2^-errorBits |w| of w. When the bound straddles a
// midpoint, v is taken to be that midpoint and rounded to even. For log1p,
// expm1, cos and tan no double input has its result that close: the
// published searches for their hardest cases in double precision put those
// roughly 2^-115 to 2^-130 relative from a midpoint, far outside 2^-200. pow's
// results can be exact midpoints (x^2 of a 27-bit x, (z^2)^1.5, ...), and
// those are then rounded right; that no inexact pow result comes within
// 2^-200 of a midpoint is the one assumption, as the search space is too
// large to have been covered.
inline double roundToDouble(const WideFloat& w, int errorBits) {
    std::uint32_t low[kLimbs + 1] = {}, high[kLimbs + 1] = {};
    for (int i = 0; i < kLimbs; ++i) low[i] = high[i] = w.limb[i];
    // |w| 2^-errorBits <= 2^(exponent - errorBits): the bound in units of the last limb bit.
    const int errorBit = 32 * kLimbs - errorBits;
    std::uint64_t carry = 1ull << (errorBit % 32);
    for (int i = errorBit / 32; i <= kLimbs && carry; ++i) {
        const std::uint64_t t = high[i] + carry;
        high[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    std::uint64_t borrow = 1ull << (errorBit % 32);
    for (int i = errorBit / 32; i <= kLimbs && borrow; ++i) {
        const std::uint64_t t = static_cast<std::uint64_t>(low[i]) - borrow;
        low[i] = static_cast<std::uint32_t>(t);
        borrow = (t >> 63) ? 1 : 0;
    }
    const int binaryExponent = w.exponent - 32 * kLimbs;
    const double a = roundInteger(low, kLimbs + 1, binaryExponent, w.negative);
    const double b = roundInteger(high, kLimbs + 1, binaryExponent, w.negative);
    if (a == b) return a;
    return (exact::bitsOf(a) & 1) == 0 ? a : b;
}

}  // namespace tandrel::wide
