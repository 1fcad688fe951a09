#include <gtest/gtest.h>

#include <cmath>

#include "core/OutputClipper.h"

namespace tandrel {
namespace {

struct Channel {
    double held = 0;
    bool high = false, low = false;
    std::uint32_t noise = 2147483648u;
    std::int32_t clipSpan = 2;
    double operator()(double x) { return OutputClipper::step(x, noise, clipSpan, held, high, low); }
};

TEST(OutputClipper, ReleaseSequences) {
    const double step09 = 0.94 / (0.9 * 1.3986013 + 1.0);
    const struct {
        const char* what;
        std::vector<double> in, out;
    } cases[] = {
        {"constant 0.5", {0.5, 0.5, 0.5}, {0.0, 0.5, 0.5}},
        {"step to 0.9", {0.0, 0.9, 0.9, 0.9}, {0.0, 0.0, 0.9, 0.9}},
        {"step back to silence", {0.9, 0.9, 0.0, 0.0}, {0.0, 0.9, step09, 0.0}},
        {"alternating 0.8",
         {0.8, -0.8, 0.8, -0.8, 0.8},
         {0.0, 0.2903239882283135, -0.2903239882283135, 0.2903239882283135,
          -0.2903239882283135}},
    };
    for (const auto& c : cases) {
        Channel ch;
        for (std::size_t i = 0; i < c.in.size(); ++i)
            EXPECT_EQ(ch(c.in[i]), c.out[i]) << c.what << " frame " << i;
    }
    EXPECT_NEAR(step09, 0.416161, 1e-6);
}

TEST(OutputClipper, ThresholdIsStrictAndClipsAreHeldScaled) {
    Channel ch;
    ch(OutputClipper::kThreshold);
    EXPECT_FALSE(ch.high);
    EXPECT_EQ(ch.held, OutputClipper::kThreshold);

    Channel vst, au;
    au.clipSpan = 1;
    vst(1.2);
    au(1.2);
    ASSERT_TRUE(vst.high && au.high);
    const double k = 1.0 - (2147483648.0 / 4294967295.0) * 0.076;
    const double clipped = (1.0 - k) * 0.0 + k * OutputClipper::kThreshold;
    EXPECT_EQ(vst.held, ((clipped + clipped) + clipped) / 2);  // 1.5 x, as a running sum
    EXPECT_EQ(au.held, (clipped + clipped) / 1);
    // The frame after a positive clip: at or above the held value releases
    // 0.94, below it the blend (1 - k) x + k T; both under this frame's ceiling.
    const double T = OutputClipper::kThreshold;
    const double reclipped = (1.0 - k) * 0.94 + k * T;
    EXPECT_EQ(vst(2.0), 0.94 / (std::fabs(0.94 - reclipped) * 1.3986013 + 1.0));
    const double blend = (1.0 - k) * 0.5 + k * T;
    EXPECT_EQ(au(0.5), 0.94 / (std::fabs(blend - 0.5) * 1.3986013 + 1.0));
    EXPECT_LT(0.94 / (std::fabs(blend - 0.5) * 1.3986013 + 1.0), blend);
}

TEST(OutputClipper, NeverExceedsTheCeiling) {
    Channel ch;
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        ch.noise = x;
        ch.clipSpan = 1 + static_cast<int>(x % 32);
        const double in = static_cast<double>(static_cast<std::int32_t>(x)) * 1e-9 *
                          ((i % 3) ? 1.0 : 1e6);
        ASSERT_LE(std::fabs(ch(in)), 0.94);
    }
}

}  // namespace
}  // namespace tandrel
