#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "KernelHarness.h"
#include "ScopedFlushToZero.h"
#include "core/StripKernel.h"
#include "core/stages/Dither.h"
#include "core/stages/NoiseSource.h"

namespace tandrel {
namespace {

TEST(NoiseSource, XorshiftSteps) {
    const struct {
        std::uint32_t from, to;
    } cases[] = {
        {1u, 270369u},
        {270369u, 67634689u},
        {4294967295u, 253983u},
    };
    for (const auto& c : cases) {
        std::uint32_t s = c.from;
        NoiseSource::advanceNoise(s);
        EXPECT_EQ(s, c.to);
    }
}

// The inverse of one xorshift step, to start a frame from states whose
// advanced values are chosen.
std::uint32_t retreat(std::uint32_t y) {
    y ^= (y << 5) ^ (y << 10) ^ (y << 15) ^ (y << 20) ^ (y << 25) ^ (y << 30);
    y ^= y >> 17;
    y ^= (y << 13) ^ (y << 26);
    return y;
}

// The right state takes one extra step exactly when the advanced states lie
// less than 2^30 apart on the 32-bit circle, in either direction; the same
// for the step by frame and the kernel's sequence.
TEST(NoiseSource, DecorrelationBoundIsStrict) {
    const struct {
        std::uint32_t l, r;
        bool extra;
    } cases[] = {
        {1000u, 1000u, true},
        {1000u + (1u << 30), 1000u, false},  // exactly 2^30 apart, 3 x 2^30 the other way
        {1000u + (1u << 30) - 1, 1000u, true},
        {1000u, 1000u + (1u << 30), false},
        {1000u, 1000u + (1u << 30) - 1, true},
        {5u, 0xFFFFFFF0u, true},  // close across the wrap
        {0x80000000u, 1u, false},
        {0xFFFFFFFFu, 0x3FFFFFFEu, true},  // 2^30 - 1 apart across the wrap
        {0xFFFFFFFFu, 0x3FFFFFFFu, false},
    };
    ASSERT_EQ(retreat(270369u), 1u);
    for (const auto& c : cases) {
        std::uint32_t l = retreat(c.l), r = retreat(c.r);
        NoiseSource::endOfFrame(l, r);
        std::uint32_t expected = c.r;
        if (c.extra) NoiseSource::advanceNoise(expected);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(r, expected) << c.l << " " << c.r;

        NoiseSource::Sequence sequence{retreat(c.l), retreat(c.r)};
        sequence.next();
        EXPECT_EQ(sequence.l, c.l);
        EXPECT_EQ(sequence.r, expected) << c.l << " " << c.r;

        std::uint32_t states[2] = {retreat(c.l), retreat(c.r)};
        NoiseSource::PairedSequence paired(states);
        const lanes::Pair after = paired.next();
        paired.store(states);
        EXPECT_EQ(states[0], c.l);
        EXPECT_EQ(states[1], expected) << c.l << " " << c.r;
        EXPECT_EQ(lanes::left(after), static_cast<double>(c.l));
        EXPECT_EQ(lanes::right(after), static_cast<double>(expected));
    }
}

// The register form of the sequence against the one on two integers, over
// long runs, with the states read off as doubles at every step.
TEST(NoiseSource, PairedSequenceFollowsTheSequence) {
    const std::pair<std::uint32_t, std::uint32_t> seeds[] = {
        {16386u, 16386u}, {1u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFEu}, {123456789u, 987654321u}};
    for (const auto& [l, r] : seeds) {
        NoiseSource::Sequence sequence{l, r};
        std::uint32_t states[2] = {l, r};
        NoiseSource::PairedSequence paired(states);
        for (int i = 0; i < 100000; ++i) {
            const lanes::Pair expected = sequence.next();
            const lanes::Pair got = paired.next();
            ASSERT_TRUE(lanes::allLanes(lanes::equal(got, expected))) << l << " step " << i;
        }
        paired.store(states);
        EXPECT_EQ(states[0], sequence.l);
        EXPECT_EQ(states[1], sequence.r);
    }
}

TEST(NoiseSource, SeedsRejectZeroAndComeInDrawOrder) {
    std::vector<int> draws = {0, 0, 5};
    std::size_t next = 0;
    EXPECT_EQ(NoiseSource::drawSeed([&] { return draws[next++]; }), 4294967291u);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(NoiseSource::drawSeed([] { return 1; }), 4294967295u);

    for (unsigned seed : {1u, 42u, 20261222u}) {
        std::srand(seed);
        const auto first = static_cast<std::uint32_t>(std::rand());
        const auto second = static_cast<std::uint32_t>(std::rand());
        std::srand(seed);
        StripKernel<VstRules> k;
        k.reset();
        if (first != 0 && second != 0) {
            EXPECT_EQ(k.noiseStateL, 0u - first);
            EXPECT_EQ(k.noiseStateR, 0u - second);
        }
        const std::uint32_t low = 0u - static_cast<std::uint32_t>(RAND_MAX);
        EXPECT_GE(k.noiseStateL, low);
        EXPECT_GE(k.noiseStateR, low);
    }
}

TEST(Dither, DitherOnlyDecidesRounding) {
    std::uint32_t s = 2654435769u;
    for (int i = 0; i < 100000; ++i) {
        NoiseSource::advanceNoise(s);
        const double y = std::ldexp(static_cast<double>(s % 2000000) - 1000000.0, -21);
        for (float out : {DoubleDither::plain(y, s), ExtendedDither::plain(y, s)}) {
            const float plain = static_cast<float>(y);
            if (plain != 0.0f) {
                EXPECT_EQ(std::signbit(out), std::signbit(plain));
                EXPECT_LE(std::fabs(static_cast<double>(out) - plain),
                          std::fabs(std::nextafter(plain, 2.0f * plain) - plain));
            }
        }
    }
    // A zero sample becomes the bare term, signed like u - (2^31 - 1).
    EXPECT_GT(DoubleDither::plain(0.0, 4294967295u), 0.0f);
    EXPECT_LT(DoubleDither::plain(0.0, 1u), 0.0f);
    EXPECT_EQ(DoubleDither::plain(0.0, 2147483647u), 0.0f);
    EXPECT_NEAR(DoubleDither::plain(0.0, 4294967295u), 3.52e-16, 0.01e-16);
}

// The paired dither on both channels gives the formulas' bits. The power of
// two only shows where the dither decides the rounding, so besides samples
// at ties, at the edge of the normal single-precision range, below it and
// at zero, the table holds samples just off a tie whose conversion carries
// into the exponent: there a power off by one rounds the other way.
TEST(Dither, PairedDitherMatchesTheFormulas) {
    std::vector<std::pair<double, std::uint32_t>> cases;
    for (const double magnitude :
         {0.5, 0.75, 1.0 - std::ldexp(1.0, -25), 0.5 + std::ldexp(1.0, -26), 0.9399999,
          std::nextafter(0.5, 0.0), std::ldexp(1.0, -126),
          std::nextafter(std::ldexp(1.0, -126), 0.0),
          std::ldexp(1.0, -126) * (1.0 - std::ldexp(1.0, -25)), std::ldexp(1.0, -130),
          std::ldexp(1.0, -149), std::ldexp(1.0, -150), std::ldexp(3.0, -151), 1e-300, 0.0, 1.0e-9,
          0.0123})
        for (const double sign : {1.0, -1.0})
            for (const std::uint32_t state :
                 {1u, 2147483647u, 2147483648u, 4294967295u, 123456789u})
                cases.push_back({sign * magnitude, state});
    // The state whose dither term is about `fraction` of `step` at the power 2^power.
    const auto stateFor = [](double fraction, double step, int power) {
        const double u = NoiseSource::kNoiseCentre +
                         std::round(fraction * step / std::ldexp(kDitherScale, power));
        return static_cast<std::uint32_t>(u);
    };
    for (const int binade : {0, -1, -7, -60, -125}) {
        // A tie that rounds up to 2^binade, the dither's reach there, and the
        // spacing of doubles just below.
        const double tie = std::ldexp(1.0 - std::ldexp(1.0, -25), binade);
        const double reach = std::ldexp(2147483648.0 * kDitherScale, binade + 63);
        const double ulp = std::ldexp(1.0, binade - 53);
        for (const double sign : {1.0, -1.0}) {
            cases.push_back({sign * (tie - 0.7 * reach), sign > 0 ? 4294967295u : 1u});
            cases.push_back({sign * (tie + 0.7 * reach), sign > 0 ? 1u : 4294967295u});
            // At the tie, and one double below it, with terms of under a double's spacing.
            cases.push_back({sign * tie, stateFor(-0.8 * sign, ulp, binade + 63)});
            cases.push_back({sign * (tie - ulp), stateFor(0.3 * sign, ulp, binade + 62)});
        }
    }
    for (const auto& [y, state] : cases) {
        const std::uint32_t expected = test::bitsOf(DoubleDither::plain(y, state));
        const lanes::Pair u = lanes::broadcast<lanes::Pair>(static_cast<double>(state));
        // In either lane, beside a partner inside the normal range and one outside.
        for (const double partner : {0.3, 0.0}) {
            float left = 0, right = 0;
            DoubleDither::pair(lanes::pair(y, partner), u, &left, &right);
            EXPECT_EQ(test::bitsOf(left), expected)
                << y << " beside " << partner << ", state " << state;
            DoubleDither::pair(lanes::pair(partner, y), u, &left, &right);
            EXPECT_EQ(test::bitsOf(right), expected)
                << y << " beside " << partner << ", state " << state;
        }
    }
}

// Flush-to-zero as an Audio Unit render runs: x86 flushes a single-precision
// result that is tiny after rounding, 64-bit ARM one that is tiny before
// it. The samples just below 2^-126 that round up to it are kept on x86, and
// every dither gives x86's bits on both: 2^-126 from 2^-126 - 2^-151 up,
// zero below, each with the sample's sign. The state at the noise centre
// makes the dither term zero, so the output is the sample rounded.
TEST(Dither, SamplesRoundingUpToTheSmallestNormalFloatSurviveFlushToZero) {
    const float smallest = std::ldexp(1.0f, -126);
    const struct {
        double y;
        float expected;
    } cases[] = {
        {0x1p-126, smallest},
        {0x1.fffffffffffffp-127, smallest},  // the double just below
        {0x1.ffffffp-127, smallest},         // the tie, to even
        {0x1.fffffefffffffp-127, 0.0f},      // just below the tie: tiny after rounding
        {0x1.fffffcp-127, 0.0f},             // the largest subnormal float
        {0x1p-140, 0.0f},
    };
    const std::uint32_t centre = 2147483647u;
    const lanes::Pair u = lanes::broadcast<lanes::Pair>(static_cast<double>(centre));
    test::ScopedFlushToZero ftz;
    for (const auto& c : cases)
        for (const double sign : {1.0, -1.0}) {
            const double y = sign * c.y;
            const std::uint32_t expected = test::bitsOf(static_cast<float>(sign) * c.expected);
            EXPECT_EQ(test::bitsOf(DoubleDither::plain(y, centre)), expected) << y;
            EXPECT_EQ(test::bitsOf(ExtendedDither::plain(y, centre)), expected) << y;
            float left = 1, right = 1;
            DoubleDither::pair(lanes::pair(y, -y), u, &left, &right);
            EXPECT_EQ(test::bitsOf(left), expected) << y;
            EXPECT_EQ(test::bitsOf(right), expected ^ 0x80000000u) << y;
            ExtendedDither::pair(lanes::pair(0.25, y), u, &left, &right);
            EXPECT_EQ(test::bitsOf(right), expected) << y;
            // The power of two comes from the sample as rounded: 2^-63 where
            // that is 2^-126, 2^62 where it is zero.
            EXPECT_EQ(ExtendedDither::power(toSingle(y)), c.expected != 0 ? 0x1p-63 : 0x1p62) << y;
        }
}

}  // namespace
}  // namespace tandrel
