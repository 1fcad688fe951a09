#include <gtest/gtest.h>

#include "KernelHarness.h"
#include "core/stages/InputConditioning.h"

namespace tandrel {
namespace {

// Frame i of a block of N frames after a call that read Fader a, in a block
// that reads Fader b, gets 2a + (2b - 2a)(i + 1)/N. Measured on the kernel's
// output for a constant 0.25 input with neutral EQ and dynamics on the double
// path: the fader is the only gain after the input shaper, and the clipper
// releases each frame's sample on the next frame.
TEST(FaderRamp, GainAcrossBlocksAndEmptyCalls) {
    auto k = test::seededKernel<VstRules>();
    ParameterValues p = defaultParameterValues();
    const struct {
        float fader;
        int frames;
    } blocks[] = {
        {0.5f, 64}, {0.8f, 0}, {0.25f, 16}, {0.25f, 16}, {0.6f, -5}, {0.1f, 1}, {0.9f, 33},
    };
    const double shaped = InputConditioning::shape(0.25);
    double a = 0.25;        // a fresh kernel ramps from gain 0.5
    double released = 0.0;  // what the first frame of the next block releases
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.frames);
        p[kFader] = b.fader;
        const std::size_t n = b.frames > 0 ? static_cast<std::size_t>(b.frames) : 0;
        std::vector<double> in(n + 1, 0.25), outL(n + 1, -7.0), outR(n + 1, -7.0);
        k.process(in.data(), in.data(), outL.data(), outR.data(), b.frames,
                  test::settingsOf<VstRules>(p));
        if (n > 0) {
            EXPECT_NEAR(outL[0], released, 1e-12);
        }
        for (std::size_t i = 1; i < n; ++i) {
            const double gain = 2 * a + (2.0 * b.fader - 2 * a) * static_cast<double>(i) / n;
            EXPECT_NEAR(outL[i], shaped * gain, 1e-12) << "frame " << i;
            EXPECT_EQ(outR[i], outL[i]);
        }
        if (n > 0) released = shaped * 2.0 * b.fader;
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
