#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/NoiseDither.h"
#include "core/StripKernel.h"

namespace tandrel {
namespace {

TEST(NoiseDither, XorshiftSteps) {
    const struct { std::uint32_t from, to; } cases[] = {
        {1u, 270369u}, {270369u, 67634689u}, {4294967295u, 253983u},
    };
    for (const auto& c : cases) {
        std::uint32_t s = c.from;
        NoiseDither::advanceNoise(s);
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
TEST(NoiseDither, DecorrelationBoundIsStrict) {
    const struct { std::uint32_t l, r; bool extra; } cases[] = {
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
        NoiseDither::endOfFrame(l, r);
        std::uint32_t expected = c.r;
        if (c.extra) NoiseDither::advanceNoise(expected);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(r, expected) << c.l << " " << c.r;

        NoiseDither::Sequence sequence{retreat(c.l), retreat(c.r)};
        sequence.next();
        EXPECT_EQ(sequence.l, c.l);
        EXPECT_EQ(sequence.r, expected) << c.l << " " << c.r;
    }
}

TEST(NoiseDither, SeedsRejectZeroAndComeInDrawOrder) {
    std::vector<int> draws = {0, 0, 5};
    std::size_t next = 0;
    EXPECT_EQ(NoiseDither::drawSeed([&] { return draws[next++]; }), 4294967291u);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(NoiseDither::drawSeed([] { return 1; }), 4294967295u);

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

TEST(NoiseDither, DitherOnlyDecidesRounding) {
    std::uint32_t s = 2654435769u;
    for (int i = 0; i < 100000; ++i) {
        NoiseDither::advanceNoise(s);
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

}  // namespace
}  // namespace tandrel
