#include <gtest/gtest.h>

#include <vector>

#include "core/stages/Dynamics.h"
#include "core/stages/StripState.h"

namespace tandrel {
namespace {

TEST(Dynamics, WindowLengthsAndDepth) {
    const struct {
        float thresh;
        double rate;
        double depth;
        int slow, fast;
    } cases[] = {
        {0.0f, 44100, 8.0, 1, 1},
        {0.25f, 44100, 1.423828125, 35, 17},
        {0.5f, 44100, 0.125, 5259, 1024},
        {0.75f, 44100, 0.001953125, 99999, 99999},
        {1.0f, 44100, 0.0, 99999, 99999},
        {0.5f, 48000, 0.125, 5724, 1114},
        {0.5f, 96000, 0.125, 11449, 2229},
        {0.0f, 96000, 8.0, 2, 2},
        {1.5f, 44100, 0.125, 99999, 1024},  // t^12.36 of a negative t is not a number
        {-0.25f, 44100, 30.517578125, 1, 1},
    };
    for (const auto& c : cases) {
        const DynamicsDesign d = DynamicsDesign::make(c.thresh, c.rate * kInverse44100);
        EXPECT_EQ(d.depth, c.depth) << c.thresh << " @ " << c.rate;
        EXPECT_EQ(d.slow.length, c.slow) << c.thresh << " @ " << c.rate;
        EXPECT_EQ(d.fast.length, c.fast) << c.thresh << " @ " << c.rate;
    }
}

TEST(Dynamics, MakeupFactors) {
    const struct {
        float thresh;
        double factor;
    } cases[] = {
        {0.0f, 5.0},
        {0.25f, 1.7119140625},
        {0.5f, 1.0625},
        {0.75f, 1.0009765625},
    };
    for (const auto& c : cases) {
        const DynamicsDesign d = DynamicsDesign::make(c.thresh, 1.0);
        DynamicsState s;
        double l = 0.001, r = -0.002;  // far too quiet to be reduced
        Dynamics::step(s, d, l, r);
        EXPECT_EQ(l, 0.001 * c.factor);
        EXPECT_EQ(r, -0.002 * c.factor);
    }
}

// A window of length L starting at phase 0 ends on exactly its L-th sample,
// for every length the design gives over the range of Thresh and rates.
TEST(Dynamics, WindowRollsOverOnItsLastSample) {
    std::vector<bool> tested(100000, false);
    int lengths = 0;
    for (const double rate : {22050.0, 44100.0, 96000.0, 192000.0})
        for (int step = 0; step <= 4000; ++step) {
            const float thresh = static_cast<float>(step) / 4000.0f;
            const DynamicsDesign d = DynamicsDesign::make(thresh, rate * kInverse44100);
            for (const WindowDesign& w : {d.slow, d.fast}) {
                // Every length up to 2000, then a sample of the longer ones.
                if (tested[w.length] ||
                    (w.length > 2000 && w.length % 97 != 0 && w.length != 99999))
                    continue;
                tested[w.length] = true;
                ++lengths;
                double phase = 0, histL[3] = {}, sumL = 0, histR[3] = {}, sumR = 0;
                int samples = 0;
                do {
                    ++samples;
                    Dynamics::advanceWindow(w, phase, histL, sumL, histR, sumR, 1.0, 1.0);
                } while (phase != 0.0 && samples <= w.length);
                ASSERT_EQ(samples, w.length) << "Thresh " << thresh << " @ " << rate;
            }
        }
    EXPECT_GT(lengths, 1000);
}

TEST(Dynamics, DefaultThreshPassesSignalAndSilenceKeepsGain) {
    const DynamicsDesign off = DynamicsDesign::make(1.0f, 1.0);
    const DynamicsDesign hard = DynamicsDesign::make(0.0f, 1.0);
    DynamicsState s1, s2;
    for (int i = 0; i < 100; ++i) {
        double l = 0.3 * (i % 7) - 0.9, r = 0.5;
        Dynamics::step(s1, off, l, r);
        if (i == 0) {
            EXPECT_EQ(s1.slowPhase, 0.0);  // the first sample after reset rolls over
        }
        EXPECT_EQ(l, 0.3 * (i % 7) - 0.9);
        EXPECT_EQ(r, 0.5);
        double zl = 0.0, loud = 0.6;
        Dynamics::step(s2, hard, zl, loud);  // a loud left never reduces a silent right
        EXPECT_EQ(zl, 0.0);
    }
}

// Thresh 0: one-sample windows, so the level is 0.99999999 times the mean of
// the two previous magnitudes after makeup, and the channel is silenced once
// that level reaches 0.125.
TEST(Dynamics, HardestSettingSilencesAtOneEighth) {
    const DynamicsDesign d = DynamicsDesign::make(0.0f, 1.0);
    const struct {
        double input, third;
    } cases[] = {
        {0.02, 0.1 * (1.0 - 0.1 * 0.99999999 * 8.0)},  // level 0.1: gain 0.2
        {0.03, 0.0},                                   // level 0.15: silenced
    };
    for (const auto& c : cases) {
        DynamicsState s;
        double out[3];
        for (double& o : out) {
            double l = c.input, r = 0.0;
            Dynamics::step(s, d, l, r);
            o = l;
            EXPECT_EQ(r, 0.0);
        }
        EXPECT_EQ(out[0], c.input * 5.0);  // no history yet
        EXPECT_NEAR(out[2], c.third, 1e-15);
    }
}

}  // namespace
}  // namespace tandrel
