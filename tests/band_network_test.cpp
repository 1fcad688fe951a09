/*
 * Runs samples through the band network and checks the output against known properties:
 * transparency at unit gain, the settled level of a constant input, silence at zero gain and
 * agreement between channels. Network turns parameter values and a sample rate into a design and
 * keeps it beside the three crossovers that each step works on. The output depends on earlier
 * samples, so each setting gets a fresh Network.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "KernelHarness.h"
#include "core/stages/BandNetwork.h"

namespace tandrel {
namespace {

struct Network {
    Crossover high, mid, low;
    BandNetworkDesign d;
    Network(const ParameterValues& p, double rate) {
        d = CrossoverDesign::design(p, rate, high, mid, low);
    }
    double left(double x) { return BandNetwork::step<LeftChannel>(high, mid, low, d, x); }
    double right(double x) { return BandNetwork::step<RightChannel>(high, mid, low, d, x); }
};

// The gains stay at their defaults, which the transparency test relies on being 1.
ParameterValues crossoverSetting(float hf, float hmf, float lmf, float bf) {
    ParameterValues p = defaultParameterValues();
    p[kHighF] = hf;
    p[kHMidF] = hmf;
    p[kLMidF] = lmf;
    p[kBassF] = bf;
    return p;
}

// With every gain at 1 the network returns its input up to rounding, whatever
// the crossovers, including crossed and clamped splits.
TEST(BandNetwork, UnitGainsAreTransparent) {
    const ParameterValues settings[] = {
        crossoverSetting(0.5f, 0.5f, 0.5f, 0.5f),
        crossoverSetting(0.0f, 1.0f, 1.0f, 0.0f),
        crossoverSetting(1.0f, 1.0f, 0.0f, 0.0f),
        crossoverSetting(0.13f, 0.91f, 0.77f, 0.42f),
    };
    for (const double rate : {22050.0, 44100.0, 192000.0}) {
        for (const ParameterValues& p : settings) {
            Network n(p, rate);
            test::TestNoise noise(7);
            for (int i = 0; i < 20000; ++i) {
                const double x = noise.next(1.0);
                ASSERT_NEAR(n.left(x), x, 1e-12) << "rate " << rate << " frame " << i;
            }
        }
    }
}

// The expected level uses the designed gain, not the raw parameter: a gain of 0.5 turns 0.25 into
// 0.25 * 0.0625 = 0.015625. The high and low-mid settings must have no effect on it.
TEST(BandNetwork, DcSettlesToTheFourthPowerOfTheBassGain) {
    for (const float bass : {0.2f, 0.5f, 0.7f, 1.0f}) {
        ParameterValues p = defaultParameterValues();
        p[kBass] = bass;
        p[kHigh] = 0.9f;
        p[kLMid] = 0.1f;
        Network n(p, 44100.0);
        double y = 0;
        // 400000 frames are about nine seconds at 44100 Hz, which leaves the filters time to
        // settle; only the last output is checked.
        for (int i = 0; i < 400000; ++i) y = n.left(0.25);
        const double g = n.d.gains.bass;
        EXPECT_NEAR(y, 0.25 * g * g * g * g, 1e-9) << bass;
    }
}

TEST(BandNetwork, ZeroGainsSilenceAndChannelsAgree) {
    ParameterValues p{0, 0, 0, 0, 0.3f, 0.6f, 0.2f, 0.8f, 1, 0.5f};
    Network n(p, 48000.0);
    test::TestNoise noise(99);
    for (int i = 0; i < 1000; ++i) {
        const double x = noise.next(0.8);
        EXPECT_EQ(n.left(x), 0.0);
        EXPECT_EQ(n.right(x), 0.0);
    }

    Network shaped(crossoverSetting(0.3f, 0.7f, 0.4f, 0.6f), 44100.0);
    shaped.d.gains = {1.7, 0.4, 1.2, 0.8};
    for (int i = 0; i < 1000; ++i) {
        const double x = noise.next(0.8);
        // Both channels step through one Network in turn, so equal bits also show that a left step
        // does not disturb the right channel.
        ASSERT_TRUE(test::sameBits(shaped.left(x), shaped.right(x)));
    }
}

}  // namespace
}  // namespace tandrel
