#pragma once
// The x87 extended format's arithmetic in integers: a 64-bit significand,
// every result rounded to nearest with ties to even. It gives the Audio Unit
// dither the bits of x87 `long double` on targets whose `long double` is
// another format: plain double on Apple silicon, quadruple precision on
// 64-bit ARM Linux. Needs a 128-bit integer type (64-bit GCC and Clang).
//
// Products and sums of doubles stay far inside the extended exponent range,
// so exponents here need no bounds; nothing depends on the floating-point
// environment (flush-to-zero included), as x87 arithmetic does not.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tandrel::extended {

// A finite value: significand x 2^exponent with the significand's top bit
// set, or a signed zero with a zero significand.
struct Extended {
    bool negative;
    int exponent;
    std::uint64_t significand;
};

namespace detail {

using Wide = unsigned __int128;

inline int topBit(Wide m) {
    const auto high = static_cast<std::uint64_t>(m >> 64);
    return high != 0 ? 127 - __builtin_clzll(high)
                     : 63 - __builtin_clzll(static_cast<std::uint64_t>(m));
}

// m / 2^shift to the nearest integer, ties to even; shift 0 to 127.
inline Wide roundedShift(Wide m, int shift) {
    if (shift == 0) return m;
    const Wide kept = m >> shift;
    const Wide rest = m & ((Wide(1) << shift) - 1), half = Wide(1) << (shift - 1);
    return kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
}

// m x 2^exponent rounded to 64 significant bits; m is not zero.
inline Extended rounded(bool negative, Wide m, int exponent) {
    const int top = topBit(m);
    if (top <= 63)
        return {negative, exponent - (63 - top), static_cast<std::uint64_t>(m << (63 - top))};
    const int shift = top - 63;
    Wide kept = roundedShift(m, shift);
    exponent += shift;
    if ((kept >> 64) != 0) {  // rounded up to 2^64: exactly one bit more
        kept >>= 1;
        ++exponent;
    }
    return {negative, exponent, static_cast<std::uint64_t>(kept)};
}

}  // namespace detail

// Exact, as loading a double onto the x87 stack is; x is finite.
inline Extended fromDouble(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
    if (field == 0)
        return fraction == 0 ? Extended{negative, 0, 0}
                             : detail::rounded(negative, fraction, -1074);
    return {negative, field - 1075 - 11, (fraction | (std::uint64_t(1) << 52)) << 11};
}

inline Extended product(Extended a, Extended b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0 || b.significand == 0) return {negative, 0, 0};
    return detail::rounded(negative, detail::Wide(a.significand) * b.significand,
                           a.exponent + b.exponent);
}

// The smaller operand is aligned below the larger with 63 bits to spare and
// whatever falls below them kept as one sticky bit. Rounding points lie at
// least 2^61 apart there, so the sticky bit, always odd, rounds as the exact
// value would.
inline Extended sum(Extended a, Extended b) {
    if (b.significand == 0)
        return a.significand == 0 ? Extended{a.negative && b.negative, 0, 0} : a;
    if (a.significand == 0) return b;
    if (b.exponent > a.exponent || (b.exponent == a.exponent && b.significand > a.significand))
        std::swap(a, b);
    const int gap = a.exponent - b.exponent;
    const detail::Wide larger = detail::Wide(a.significand) << 63;
    detail::Wide smaller = detail::Wide(b.significand) << 63;
    if (gap >= 127)
        smaller = 1;
    else if (gap > 0)
        smaller = (smaller >> gap) | ((smaller & ((detail::Wide(1) << gap) - 1)) != 0 ? 1 : 0);
    const detail::Wide exact = a.negative == b.negative ? larger + smaller : larger - smaller;
    if (exact == 0) return {false, 0, 0};  // x + (-x) is +0 when rounding to nearest
    return detail::rounded(a.negative, exact, a.exponent - 63);
}

// Rounded to nearest double, subnormal or infinite where the value is, as
// storing an x87 register to a double does.
inline double toDouble(Extended x) {
    std::uint64_t bits = x.negative ? std::uint64_t(1) << 63 : 0;
    if (x.significand != 0) {
        const int top = x.exponent + 63;  // |x| lies in [2^top, 2^(top + 1))
        const int lastBit = top - 52 > -1074 ? top - 52 : -1074;
        const int shift = lastBit - x.exponent;
        const auto kept =
            shift >= 128 ? 0
                         : static_cast<std::uint64_t>(detail::roundedShift(x.significand, shift));
        // A normal value's field is top + 1023; kept holds its implicit bit,
        // and a rounding up to 2^53 carries into the field, up to infinity.
        if (top > 1023)
            bits |= std::uint64_t(0x7ff) << 52;
        else
            bits |= top >= -1022 ? (static_cast<std::uint64_t>(top + 1022) << 52) + kept : kept;
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// 3.553e-44 to the extended format's precision.
inline constexpr Extended kDitherScale{false, -208, 0xcad727366f70c47dull};

// The Audio Unit dither's sum in x87 extended precision: 3.553e-44 x
// centredNoise x power, plus y, rounded to double. centredNoise is a noise
// state less 2^31 - 1, formed in double (exact), and power a power of two,
// as the dither forms them; y is finite.
inline double ditherSum(double y, double centredNoise, double power) {
    const Extended d = product(product(kDitherScale, fromDouble(centredNoise)), fromDouble(power));
    return toDouble(sum(d, fromDouble(y)));
}

// The whole dither: the sum rounded to double, then to single precision.
inline float ditherWithPower(double y, double centredNoise, double power) {
    if (!std::isfinite(y)) return static_cast<float>(y);
    return static_cast<float>(ditherSum(y, centredNoise, power));
}

}  // namespace tandrel::extended
