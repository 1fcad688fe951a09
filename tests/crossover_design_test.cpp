/*
 * Checks the crossover splits, section Qs and band gains that CrossoverDesign derives from
 * parameter values and a sample rate. designAt runs one design and keeps the three filled-in
 * crossovers beside the returned network. Most checks ask for exact equality, and the cases go
 * from the defaults to extremes where cutoff and Q meet their limits.
 */
#include <gtest/gtest.h>

#include "core/stages/CrossoverDesign.h"

namespace tandrel {
namespace {

TEST(CrossoverDesign, BandGainsAtTheirAnchors) {
    // These points lie on 1 + (2p - 1)^3: p = 0.25 gives 1 - 0.125 = 0.875. Outside 0 to 1 the
    // curve goes on unclamped.
    const struct {
        double p, gain;
    } cases[] = {
        {0.0, 0.0}, {0.25, 0.875}, {0.5, 1.0},      {0.75, 1.125},
        {1.0, 2.0}, {1.5, 9.0},    {-0.25, -2.375},
    };
    for (const auto& c : cases) EXPECT_EQ(CrossoverDesign::bandGain(c.p), c.gain) << c.p;
}

struct Designed {
    Crossover high, mid, low;
    BandNetworkDesign d;
};

Designed designAt(const ParameterValues& p, double rate) {
    Designed r;
    r.d = CrossoverDesign::design(p, rate, r.high, r.mid, r.low);
    return r;
}

TEST(CrossoverDesign, DefaultsGiveUnitGainsAndButterworthQ) {
    const Designed r = designAt(defaultParameterValues(), 44100.0);
    EXPECT_EQ(r.d.gains.high, 1.0);
    EXPECT_EQ(r.d.gains.hMid, 1.0);
    EXPECT_EQ(r.d.gains.lMid, 1.0);
    EXPECT_EQ(r.d.gains.bass, 1.0);
    // The fractions are the cubes of 0.75, 0.5 and 0.25, so the splits are 8437.5, 2500 and 312.5
    // Hz.
    const double splitHz[] = {0.421875 * 20000, 0.125 * 20000, 0.015625 * 20000};
    const Crossover* xs[] = {&r.high, &r.mid, &r.low};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(xs[c]->sections[i].q, CrossoverDesign::kSectionQ[i]);
            EXPECT_EQ(xs[c]->sections[i].cutoff, splitHz[c] / 44100.0);
        }
    }
}

TEST(CrossoverDesign, ClampsAndEdgeSplits) {
    ParameterValues p = defaultParameterValues();
    p[kHighF] = 1.0f;
    p[kHMidF] = 1.0f;  // high split at 20000 Hz
    p[kLMidF] = 0.0f;
    p[kBassF] = 0.0f;  // low split at 0 Hz
    const Designed r = designAt(p, 22050.0);
    for (const BiquadSection& s : r.high.sections) EXPECT_EQ(s.cutoff, 0.4999);
    for (const BiquadSection& s : r.low.sections) EXPECT_EQ(s.cutoff, 0.00025);
    EXPECT_EQ(r.d.onePoleLow, 1.0);  // holds its memory, passes nothing new
    // 20000 / 22050 is about 0.907, well above the 0.4999 limit. The unclamped angle gives a
    // coefficient near 0.567; the clamped one would give about 0.172.
    const double w = (20000.0 / 22050.0) * CrossoverDesign::kTwoPi;
    const double t = 2.0 - correctlyRounded::cos(w);
    EXPECT_EQ(r.d.onePoleHigh, t - std::sqrt(t * t - 1.0));  // from the unclamped frequency
}

TEST(CrossoverDesign, QFactorRaisedToItsFloor) {
    ParameterValues p = defaultParameterValues();
    p[kHighF] = 1.0f;
    p[kHMidF] = 0.0f;  // unclamped high factor 0
    const Designed r = designAt(p, 44100.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.high.sections[i].q, 0.125 * CrossoverDesign::kSectionQ[i]);
}

TEST(CrossoverDesign, SectionsHaveUnitGainAtDc) {
    ParameterValues p = defaultParameterValues();
    p[kHighF] = 0.8f;
    p[kLMidF] = 0.3f;
    const Designed r = designAt(p, 48000.0);
    // At DC z is 1, so a section's gain is the sum of its a over one plus the sum of its b.
    for (const Crossover* c : {&r.high, &r.mid, &r.low})
        for (const BiquadSection& s : c->sections)
            EXPECT_NEAR((s.a0 + s.a1 + s.a2) / (1.0 + s.b1 + s.b2), 1.0, 1e-9);
}

}  // namespace
}  // namespace tandrel
