#include <gtest/gtest.h>

#include "KernelHarness.h"

namespace tandrel {
namespace {

// Frame i of a block of N frames after a call that read Fader a, in a block
// that reads Fader b, gets 2a + (2b - 2a)(i + 1)/N. Measured through the
// kernel on a constant 0.25 input with neutral EQ and dynamics, where the
// fader is the only gain and the clipper delays by one frame.
TEST(FaderRamp, GainAcrossBlocksAndEmptyCalls) {
    auto k = test::seededKernel<VstRules>();
    ParameterValues p = defaultParameterValues();
    const struct { float fader; int frames; } blocks[] = {
        {0.5f, 64}, {0.8f, 0}, {0.25f, 16}, {0.25f, 16}, {0.6f, -5}, {0.1f, 1}, {0.9f, 33},
    };
    double a = 0.25;  // a fresh kernel ramps from gain 0.5
    for (const auto& b : blocks) {
        p[kFader] = b.fader;
        const std::size_t n = b.frames > 0 ? static_cast<std::size_t>(b.frames) : 0;
        std::vector<double> in(n + 1, 0.25), outL(n + 1, -7.0), outR(n + 1, -7.0);
        k.process(in.data(), in.data(), outL.data(), outR.data(), b.frames,
                  test::settingsOf<VstRules>(p));
        EXPECT_EQ(k.fader.faderGainNew, 2.0 * b.fader);
        for (std::size_t i = 0; i < n; ++i) {
            const double gain = k.fader.gain(static_cast<double>(n - 1 - i), n);
            EXPECT_NEAR(gain, 2 * a + (2.0 * b.fader - 2 * a) * (i + 1.0) / n, 1e-15);
        }
        EXPECT_EQ(outL[n], -7.0);
        a = b.fader;
    }
}

TEST(FaderRamp, LastFrameUsesNewGainExactly) {
    FaderRamp f;
    f.blockStep(0.7f);
    EXPECT_EQ(f.faderGainPrev, 0.5);
    EXPECT_EQ(f.gain(0, 100), static_cast<double>(0.7f) * 2.0);
    f.blockStep(0.0f);
    EXPECT_EQ(f.gain(0, 3), 0.0);
    f.blockStep(0.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(f.gain(k, 3), 0.0);
}

}  // namespace
}  // namespace tandrel
