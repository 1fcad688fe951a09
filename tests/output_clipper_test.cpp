#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KernelHarness.h"
#include "core/stages/OutputClipper.h"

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
         {0.0, 0.2903239882283135, -0.2903239882283135, 0.2903239882283135, -0.2903239882283135}},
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

    // A clipped sample, about 0.874 here, is held scaled by (span + 1) / span:
    // about 1.31 for the VST span of 2, 1.75 for the Audio Unit span of 1.
    // On the next frame an input above the held sample releases the same
    // whatever it is, one below it does not.
    const auto nextFrame = [](std::int32_t clipSpan, double x) {
        Channel ch;
        ch.clipSpan = clipSpan;
        ch(1.2);
        return ch(x);
    };
    EXPECT_EQ(nextFrame(2, 1.5), nextFrame(2, 2.0));
    EXPECT_NE(nextFrame(2, 1.3), nextFrame(2, 2.0));
    EXPECT_EQ(nextFrame(1, 1.8), nextFrame(1, 2.0));
    EXPECT_NE(nextFrame(1, 1.5), nextFrame(1, 2.0));

    Channel vst, au;
    au.clipSpan = 1;
    vst(1.2);
    au(1.2);
    ASSERT_TRUE(vst.high && au.high);
    const double k = 1.0 - (2147483648.0 / 4294967295.0) * 0.076;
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
        const double in =
            static_cast<double>(static_cast<std::int32_t>(x)) * 1e-9 * ((i % 3) ? 1.0 : 1e6);
        ASSERT_LE(std::fabs(ch(in)), 0.94);
    }
}

// Held samples around the two points where |held| (1.3986013 |held - x| + 1)
// reaches 0.9399, below which the paired step skips the ceiling's division,
// and 0.94, where the ceiling starts to bind. Each lane must release exactly
// what the one-channel step does.
TEST(OutputClipper, PairedQuietStepMatchesNearTheCeiling) {
    const auto product = [](double held, double x) {
        return std::fabs(held) * (std::fabs(held - x) * OutputClipper::kSlewFactor + 1.0);
    };
    std::vector<std::pair<double, double>> frames;  // held, x
    for (const double x : {-0.9, -0.4, 0.0, 0.3, 0.9085097}) {
        for (const double target : {OutputClipper::kClearOfCeiling, 0.94}) {
            // The held value in [0, 0.94] at which the product crosses target.
            double lo = 0.0, hi = 0.94;
            for (int i = 0; i < 200; ++i) {
                const double mid = 0.5 * (lo + hi);
                (product(mid, x) < target ? lo : hi) = mid;
            }
            double held = lo;
            for (int i = 0; i < 6; ++i) held = std::nextafter(held, 0.0);
            for (int i = 0; i < 12; ++i, held = std::nextafter(held, 1.0)) {
                frames.push_back({held, x});
                frames.push_back({-held, -x});
            }
            frames.push_back({lo * (1.0 - 1e-9), x});
            frames.push_back({lo * (1.0 + 1e-9), x});
        }
    }
    bool sawBinding = false, sawClear = false;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        const auto [heldL, xL] = frames[i];
        const auto [heldR, xR] = frames[frames.size() - 1 - i];
        PairClipper pairStep(heldL, false, false, heldR, false, false);
        const lanes::Pair y = pairStep.step(lanes::pair(xL, xR), lanes::pair(1.0, 2.0), 2);
        Channel left, right;
        left.held = heldL;
        right.held = heldR;
        const double expectL = left(xL), expectR = right(xR);
        EXPECT_EQ(test::bitsOf(lanes::left(y)), test::bitsOf(expectL)) << heldL << " " << xL;
        EXPECT_EQ(test::bitsOf(lanes::right(y)), test::bitsOf(expectR)) << heldR << " " << xR;
        sawBinding = sawBinding || expectL != heldL;
        sawClear = sawClear || product(heldL, xL) <= OutputClipper::kClearOfCeiling;
    }
    EXPECT_TRUE(sawBinding && sawClear);
}

}  // namespace
}  // namespace tandrel
