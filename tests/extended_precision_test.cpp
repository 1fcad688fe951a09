// The extended format's arithmetic in integers against x87 `long double`, bit
// for bit: each operation over random operands, ties and range edges, and
// the Audio Unit dither over the whole exponent range it meets, with and
// without flush-to-zero.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "ScopedFlushToZero.h"
#include "core/maths/ExtendedPrecision.h"
#include "core/stages/Dither.h"

// The reference is the processor's own long double arithmetic, so the build must stop where long
// double has another width, such as 53 or 113 bits.
static_assert(LDBL_MANT_DIG == 64, "compares against x87 extended precision");

namespace tandrel::test {
namespace {

using extended::Extended;

// The value is the significand as an integer times 2^exponent, so 1.0 is 2^63 with exponent -63. A
// 64-bit integer fits a long double's significand exactly. The sign goes on last, which turns a
// negative zero into -0.
long double toLongDouble(Extended x) {
    const long double magnitude =
        x.significand == 0 ? 0.0L : std::ldexp(static_cast<long double>(x.significand), x.exponent);
    return x.negative ? -magnitude : magnitude;
}

// The 80 bits of an x87 value: sign and exponent, then the significand.
std::string bits80(long double x) {
    // Only the first ten bytes of a long double carry its value; the rest is padding that may
    // differ between equal numbers. Comparing this text also tells -0 from +0, which == would not.
    unsigned char b[10];
    std::memcpy(b, &x, sizeof b);
    char text[32];
    std::snprintf(text, sizeof text, "%02x%02x:%02x%02x%02x%02x%02x%02x%02x%02x", b[9], b[8], b[7],
                  b[6], b[5], b[4], b[3], b[2], b[1], b[0]);
    return text;
}

std::string describe(Extended x) {
    return (x.negative ? "-" : "+") + std::to_string(x.significand) + "*2^" +
           std::to_string(x.exponent);
}

// Source of random operands. The seed is fixed and each test makes its own object, so a failure
// comes back on the next run whichever tests run with it.
class Operands {
public:
    std::uint64_t bits() { return mRandom(); }
    // Bit 63 is forced on because a nonzero extended number is normalised, with its leading bit at
    // the top.
    std::uint64_t significand() { return mRandom() | (std::uint64_t(1) << 63); }
    int below(int n) { return static_cast<int>(mRandom() % static_cast<std::uint64_t>(n)); }
    bool coin() { return (mRandom() & 1) != 0; }
    // The exponent is uniform over both ends inclusive: a span of 3000 draws 0 to 6000 and shifts
    // it to -3000 to 3000. Braces evaluate left to right, so the order of the draws is fixed.
    Extended value(int exponentSpan) {
        return {coin(), below(2 * exponentSpan + 1) - exponentSpan, significand()};
    }
    // Random bit patterns spread evenly over the exponents, not over the values. Infinities and
    // NaNs are drawn again.
    double finiteDouble() {
        for (;;) {
            const std::uint64_t b = mRandom();
            double d;
            std::memcpy(&d, &b, sizeof d);
            if (std::isfinite(d)) return d;
        }
    }

private:
    std::mt19937_64 mRandom{20240611};
};

// Significands whose products with a random one often fall on a tie or next
// to one, or carry to the next power of two.
const std::uint64_t kTieMakers[] = {
    3ull << 62, 5ull << 61, (1ull << 63) + 1, ~0ull, 1ull << 63, (1ull << 63) | (1ull << 62) | 1,
};

TEST(ExtendedPrecision, DitherScaleIsTheLongDoubleNearest3553eMinus44) {
    EXPECT_EQ(bits80(toLongDouble(extended::kDitherScale)), bits80(3.553e-44L));
}

TEST(ExtendedPrecision, DoublesLoadExactly) {
    Operands r;
    std::vector<double> cases = {0.0,          -0.0,          DBL_MIN,
                                 -DBL_MIN,     DBL_MAX,       -DBL_MAX,
                                 DBL_TRUE_MIN, -DBL_TRUE_MIN, std::nextafter(DBL_MIN, 0.0),
                                 1.0,          -3.5};
    for (int i = 0; i < 100000; ++i) cases.push_back(r.finiteDouble());
    // A 52-bit integer times 2^-1074 is subnormal or zero. Random patterns alone would hit that
    // range about once in 2000 draws.
    for (int i = 0; i < 10000; ++i)
        cases.push_back(std::ldexp(static_cast<double>(r.bits() >> 12), -1074));
    for (double d : cases)
        ASSERT_EQ(bits80(toLongDouble(extended::fromDouble(d))),
                  bits80(static_cast<long double>(d)))
            << d;
}

TEST(ExtendedPrecision, ProductsRoundAsX87) {
    Operands r;
    const auto check = [](Extended a, Extended b) {
        const long double expected = toLongDouble(a) * toLongDouble(b);
        ASSERT_EQ(bits80(toLongDouble(extended::product(a, b))), bits80(expected))
            << describe(a) << " x " << describe(b);
    };
    for (int i = 0; i < 300000; ++i) {
        // With exponents within 3000 of zero the products stay far inside the x87 range, so only
        // rounding is compared, not overflow or underflow.
        Extended a = r.value(3000), b = r.value(3000);
        switch (i % 4) {
        case 0: break;
        // Three times a 64-bit significand has 65 or 66 bits, so one or two are dropped, and
        // dropped bits of 1 or 10 are an exact tie.
        case 1: b.significand = kTieMakers[r.below(static_cast<int>(std::size(kTieMakers)))]; break;
        case 2:
            a.significand = kTieMakers[r.below(static_cast<int>(std::size(kTieMakers)))];
            b.significand = r.bits() | 1ull << 63;
            break;
        case 3:
            // Both significands are odd, so the exact product ends in a 1 bit far below the kept
            // part. It is never a tie, and that last bit must still count in the rounding.
            b.significand = (b.significand & ~0xffffull) | (1ull << 63) | 1;
            a.significand |= 1;
            break;
        }
        check(a, b);
    }
    const Extended zero{false, 0, 0}, negativeZero{true, 0, 0};
    for (const Extended& z : {zero, negativeZero}) {
        check(z, r.value(100));
        check(r.value(100), z);
        check(z, z);
    }
}

TEST(ExtendedPrecision, SumsRoundAsX87) {
    Operands r;
    const auto check = [](Extended a, Extended b) {
        const long double expected = toLongDouble(a) + toLongDouble(b);
        ASSERT_EQ(bits80(toLongDouble(extended::sum(a, b))), bits80(expected))
            << describe(a) << " + " << describe(b);
    };
    // The gaps crowd around 64, where the smaller operand slides below the last bit of the larger,
    // and around 128, two significands' width. At 5000 it must vanish without disturbing the
    // result.
    const int gaps[] = {0, 1, 2, 3, 62, 63, 64, 65, 66, 126, 127, 128, 129, 200, 5000};
    for (int i = 0; i < 400000; ++i) {
        Extended a = r.value(2000);
        Extended b{r.coin(), 0, r.significand()};
        const int gap =
            i % 3 == 0 ? r.below(140) : gaps[r.below(static_cast<int>(std::size(gaps)))];
        // Set before the switch, since the cancellation case replaces b whole, exponent included.
        // In case 1 a gap of 64 makes b equal 2^63 * 2^-64, half of a's last unit.
        b.exponent = a.exponent - gap;
        switch (i % 5) {
        case 0: break;
        case 1: b.significand = 1ull << 63; break;  // a half unit: a tie
        case 2: b.significand = (1ull << 63) | (r.bits() >> r.below(64)); break;  // next to a tie
        case 3:
            // The shift is at least 1, so the leading bit stays set, and at most 63. The operands
            // share a run of leading bits that cancels, leaving a difference that has to be
            // normalised again.
            b = {!a.negative, a.exponent, a.significand ^ (r.bits() >> (1 + r.below(63)))};
            break;  // cancellation
        case 4: b.significand = ~0ull; break;
        }
        if (r.coin()) std::swap(a, b);
        check(a, b);
    }
    for (int i = 0; i < 1000; ++i) {
        const Extended a = r.value(2000);
        check(a, {!a.negative, a.exponent, a.significand});  // exactly zero: +0
        check(a, {a.negative, 0, 0});
        check({!a.negative, 0, 0}, a);
    }
    // Rounding to nearest, only -0 + -0 gives -0; the other three sums are +0.
    for (bool x : {false, true})
        for (bool y : {false, true}) check({x, 0, 0}, {y, 0, 0});
}

TEST(ExtendedPrecision, RoundingToDoubleAsX87) {
    Operands r;
    // top is the exponent of the leading bit, so the loop runs from below half the smallest
    // subnormal, 2^-1075, to beyond the largest double. A normal double drops 64 - 53 = 11 bits;
    // at top = -1074 it is 63, with one bit kept. From -1075 down the count is held at 64, which
    // the shifts below must avoid.
    for (int top = -1150; top <= 1030; ++top) {
        // The number of bits a double drops here, a subnormal dropping more.
        const int dropped = std::min(63 + 1, 11 + std::max(0, -1022 - top));
        for (int i = 0; i < 60; ++i) {
            std::uint64_t s = r.significand();
            switch (i % 6) {
            case 0: break;
            case 1:
            case 2:  // a tie, the kept part odd or even
                if (dropped < 64) s = ((s >> dropped) << dropped) | (1ull << (dropped - 1));
                // Bit number dropped is the last one kept, and flipping it changes which way the
                // tie goes. At 63 it is the leading bit, which has to stay set.
                if (i % 6 == 2 && dropped < 63) s ^= 1ull << dropped;
                s |= 1ull << 63;
                break;
            // All ones carries into the next power of two, and at top = 1023 that carry overflows
            // to infinity.
            case 3: s = ~0ull; break;
            case 4: s = 1ull << 63; break;
            case 5:
                // The dropped bits are one less than a half, such as 1023 of 2048, so the result
                // must round down.
                if (dropped < 64)
                    s = ((s >> dropped) << dropped) | ((1ull << (dropped - 1)) - 1) | (1ull << 63);
                break;
            }
            const Extended x{r.coin(), top - 63, s};
            const double expected = static_cast<double>(toLongDouble(x));
            ASSERT_EQ(bitsOf(extended::toDouble(x)), bitsOf(expected)) << describe(x);
        }
    }
    EXPECT_EQ(bitsOf(extended::toDouble({true, 0, 0})), bitsOf(-0.0));
}

// The dither through the integers against the kernel's x87 path, for
// samples on and next to the rounding boundaries of single precision at
// every exponent, samples that round to zero, any double, and non-finite
// ones; the power of two as the kernel derives it.
TEST(ExtendedPrecision, DitherMatchesTheX87Path) {
    Operands r;
    // 0x1p-150 is half the smallest float and rounds to zero, while 0x1.000001p-150 rounds up to
    // it. 0x1.ffffffp127 is half-way from FLT_MAX to 2^128 and rounds to infinity.
    std::vector<double> samples = {0.0,
                                   -0.0,
                                   DBL_TRUE_MIN,
                                   -DBL_MIN,
                                   0x1p-150,
                                   -0x1p-150,
                                   0x1.000001p-150,
                                   0x1p-149,
                                   0.94,
                                   -0.94,
                                   FLT_MAX,
                                   0x1.ffffffp127,
                                   DBL_MAX,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    for (int e = -148; e <= 128; ++e) {
        for (int i = 0; i < 24; ++i) {
            // A float whose frexp exponent is e, and the midpoint above it.
            double f, ulp;
            // The smallest normal float, 2^-126, has frexp exponent -125, so from -126 down the
            // floats are subnormal and their spacing stays at 2^-149.
            if (e > -126) {
                f = std::ldexp(1.0 + static_cast<double>(r.bits() >> 41) * 0x1p-23, e - 1);
                ulp = std::ldexp(1.0, e - 24);
            } else {
                const int fractionBits = e + 148;
                // At e = -148 there are no fraction bits, and a shift by 64 would be undefined; f
                // is then 2^-149 itself.
                const std::uint64_t fraction =
                    fractionBits == 0 ? 0 : r.bits() >> (64 - fractionBits);
                f = std::ldexp(static_cast<double>((1ull << fractionBits) | fraction), -149);
                ulp = 0x1p-149;
            }
            const double g = r.coin() ? f : -f;
            const double midpoint = g + std::copysign(ulp / 2, g);
            samples.push_back(g);
            // Steps of one double unit to either side of the midpoint, with k = 0 the tie itself.
            for (int k = -6; k <= 6; ++k)
                samples.push_back(midpoint + k * std::ldexp(1.0, std::ilogb(midpoint) - 52));
        }
    }
    for (int i = 0; i < 20000; ++i) samples.push_back(r.finiteDouble());
    const std::uint32_t fixedStates[] = {1, 2147483646, 2147483647, 2147483648u, 4294967295u};

    for (bool flushToZero : {false, true}) {
        // Declared outside the if so that the mode lasts for the whole pass over the samples.
        std::optional<ScopedFlushToZero> ftz;
        if (flushToZero) ftz.emplace();
        for (double y : samples) {
            // Taken inside the pass, so the conversion to float runs under the same mode. Both
            // sides then get the same power, and a mismatch can only come from the dither
            // arithmetic.
            const double power = ExtendedDither::power(static_cast<float>(y));
            for (int n = 0; n < 8; ++n) {
                const double u = n < 5 ? fixedStates[n]
                                       : static_cast<double>(static_cast<std::uint32_t>(r.bits()));
                // The integer form takes the noise with its centre already subtracted, the x87
                // form the raw u. Comparing bits lets NaN results match and keeps the sign of
                // zero.
                ASSERT_EQ(
                    bitsOf(extended::ditherWithPower(y, u - NoiseSource::kNoiseCentre, power)),
                    bitsOf(ExtendedDither::withPower(y, u, power)))
                    << "y " << std::hexfloat << y << " u " << u << " power " << power
                    << (flushToZero ? " under flush-to-zero" : "");
            }
        }
    }
}

}  // namespace
}  // namespace tandrel::test
