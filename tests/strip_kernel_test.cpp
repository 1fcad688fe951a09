// Block-level behaviour of the whole chain.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "KernelHarness.h"
#include "ScopedFlushToZero.h"

namespace tandrel {
namespace {

using test::StereoBuffer;

// The expected spans follow from the table: VST takes twice the rate scale rounded down and held
// to 2..32, AU the scale itself rounded down and held to 1..16. So 1.49 gives 2.98, hence 2, while
// 1.5 gives 3; 8.5 gives 17 and 8. The limits have to act before the conversion to an integer,
// because 1e12 and NaN have no int value and converting them is undefined. Zero, negative and NaN
// scales land on the lower limit.
TEST(StripKernel, ClipSpanByRateScale) {
    const struct {
        double rateScale;
        int vst, au;
    } cases[] = {
        {0.5, 2, 1},    {1.0, 2, 1},
        {1.49, 2, 1},   {1.5, 3, 1},
        {1.99, 3, 1},   {2.0, 4, 2},
        {4.0, 8, 4},    {8.0, 16, 8},
        {8.5, 17, 8},   {16.0, 32, 16},
        {1e12, 32, 16}, {0.0, 2, 1},
        {-3.0, 2, 1},   {std::numeric_limits<double>::quiet_NaN(), 2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VstRules::clipSpan(c.rateScale), c.vst) << c.rateScale;
        EXPECT_EQ(AuRules::clipSpan(c.rateScale), c.au) << c.rateScale;
    }
    // These compare exactly, since the spans round down: a product a hair under 2.0 at 88200 Hz
    // would give spans of 3 and 1 instead of 4 and 2.
    EXPECT_EQ(44100.0 * kInverse44100, 1.0);
    EXPECT_EQ(88200.0 * kInverse44100, 2.0);
}

TEST(StripKernel, ResetRestoresInitialStateAndDrawsSeeds) {
    StripKernel<AuRules> k;
    k.reset();
    StereoBuffer<float> in = test::TestNoise(3).stereo<float>(300, 2.0);
    ParameterValues p{0.1f, 0.9f, 0.3f, 0.8f, 0.2f, 0.7f, 0.4f, 0.6f, 0.2f, 0.9f};
    // Loud input and unusual settings move the state well away from its initial values, so a field
    // that reset() forgot would show in the comparison.
    test::render(k, in, test::settingsOf<AuRules>(p, 48000.0), 100);
    std::srand(77);
    k.reset();
    StripKernel<AuRules> fresh;
    // The C library's generator is put back to the same seed, so seedNoise draws the numbers that
    // reset() drew. This comes after fresh is constructed, so nothing drawn in construction can
    // shift the sequence.
    std::srand(77);
    NoiseSource::seedNoise(fresh.noiseStateL, fresh.noiseStateR);
    EXPECT_EQ(test::differingStateGroups(k, fresh), "");
    // Fixed values as well: a comparison with a fresh kernel alone would pass if both started out
    // equally wrong.
    EXPECT_EQ(k.dynamics.slowPhase, 1.0);
    EXPECT_EQ(k.fader.faderGainPrev, 0.5);
}

// Random parameter sets in and slightly beyond 0..1 over loud random signals.
template <class Rules, class Sample>
void checkCeiling(std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-0.1f, 1.1f);
    // One kernel serves all 60 blocks, so each block starts from the state left by other
    // parameters, another rate and another loudness.
    auto k = test::seededKernel<Rules>();
    test::TestNoise noise(seed);
    for (int block = 0; block < 60; ++block) {
        ParameterValues p;
        for (float& v : p) v = value(gen);
        const double amplitude = (block % 4 == 0) ? 50.0 : 1.5;
        // Lengths run from 1 to 700, never 0, and the rate below from 22050 to 176400 Hz in steps
        // of 22050.
        const StereoBuffer<Sample> in = noise.stereo<Sample>(1 + gen() % 700, amplitude);
        const double rate = 22050.0 * (1 + gen() % 8);
        StereoBuffer<Sample> out(in.size());
        test::ScopedFlushToZero ftz;
        k.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                  static_cast<typename Rules::FrameCount>(in.size()),
                  test::settingsOf<Rules>(p, static_cast<typename Rules::SampleRate>(rate)));
        for (std::size_t i = 0; i < in.size(); ++i) {
            // A NaN fails this too, as its comparisons are false. Float samples are widened to
            // double here; the float nearest 0.94 is about 0.9399999976, so an output sitting at
            // that value passes.
            ASSERT_LE(std::fabs(out.left[i]), 0.94) << "block " << block;
            ASSERT_LE(std::fabs(out.right[i]), 0.94) << "block " << block;
        }
    }
}

TEST(StripKernel, OutputNeverExceedsCeiling) {
    checkCeiling<VstRules, float>(1);
    checkCeiling<VstRules, double>(2);
    checkCeiling<AuRules, float>(3);
}

// The noise states depend only on the number of frames processed.
TEST(StripKernel, SingleAndDoublePathsAdvanceNoiseAlike) {
    auto single = test::seededKernel<VstRules>(4294960000u, 4294960000u);
    // Copied before any rendering, so both start from the same noise states. The amplitudes and
    // the block lengths (333 and 512) then differ, so neither signal level nor the split into
    // blocks may influence the noise.
    auto dual = single;
    ParameterValues p = defaultParameterValues();
    p[kThresh] = 0.3f;
    test::TestNoise noise(5);
    const auto in32 = noise.stereo<float>(5000, 0.7);
    const auto in64 = noise.stereo<double>(5000, 3.0);
    test::render(single, in32, test::settingsOf<VstRules>(p), 333);
    test::render(dual, in64, test::settingsOf<VstRules>(p), 512);
    EXPECT_EQ(single.noiseStateL, dual.noiseStateL);
    EXPECT_EQ(single.noiseStateR, dual.noiseStateR);
}

// An empty call refreshes the coefficients and moves the fader on, and
// touches nothing else: no output, no memory, no noise state.
template <class Rules>
void checkEmptyBlock(typename Rules::FrameCount n) {
    auto k = test::seededKernel<Rules>();
    const auto in = test::TestNoise(8).stereo<float>(200, 0.9);
    ParameterValues p = defaultParameterValues();
    p[kThresh] = 0.4f;
    // A real block first, so that the memories hold values an unwanted reset or extra frame would
    // change.
    test::render(k, in, test::settingsOf<Rules>(p), 200);

    ParameterValues q{0.2f, 0.3f, 0.9f, 0.1f, 0.8f, 0.1f, 0.6f, 0.3f, 0.1f, 0.75f};
    // The expected state is built by hand from a copy taken before the empty call: new
    // coefficients written into the crossovers, then exactly one fader step, though no frame is
    // processed.
    StripKernel<Rules> expected = k;
    CrossoverDesign::design(q, 96000.0, expected.crossoverHigh, expected.crossoverMid,
                            expected.crossoverLow);
    expected.fader.blockStep(q[kFader]);

    // Each channel gets one float, set to a value outside the output ceiling of 0.94, so writing
    // even a single frame would show.
    float untouched[2] = {-5.0f, -5.0f};
    k.process(in.left.data(), in.right.data(), untouched, untouched + 1, n,
              test::settingsOf<Rules>(q, 96000));
    EXPECT_EQ(untouched[0], -5.0f);
    EXPECT_EQ(untouched[1], -5.0f);
    EXPECT_EQ(test::differingStateGroups(k, expected), "");
}

TEST(StripKernel, EmptyBlocksOnlyRedesignAndMoveTheFader) {
    checkEmptyBlock<VstRules>(0);
    checkEmptyBlock<VstRules>(-1);
    // The most negative count has no positive counterpart in 32 bits, and read as unsigned it
    // would be 2147483648 frames; it must be taken as empty before any such arithmetic.
    checkEmptyBlock<VstRules>(std::numeric_limits<std::int32_t>::min());
    checkEmptyBlock<AuRules>(0);
}

// Non-finite input and parameters never reach the output, and the state is
// clean again by the end of the block.
template <class Rules, class Sample>
void checkNonFinite(double poison, int poisonedParameter) {
    auto k = test::seededKernel<Rules>();
    StereoBuffer<Sample> in = test::TestNoise(11).stereo<Sample>(512, 0.8);
    ParameterValues p = defaultParameterValues();
    p[kThresh] = 0.35f;
    // A negative index poisons samples instead of a parameter: 40 frames in a row on the left and
    // a single one on the right, at different times, leaving 311 ordinary frames after the last
    // for the state to recover.
    if (poisonedParameter >= 0) {
        p[static_cast<std::size_t>(poisonedParameter)] = static_cast<float>(poison);
    } else {
        for (std::size_t i = 100; i < 140; ++i) in.left[i] = static_cast<Sample>(poison);
        in.right[200] = static_cast<Sample>(poison);
    }
    test::ScopedFlushToZero ftz;
    StereoBuffer<Sample> out = test::render(k, in, test::settingsOf<Rules>(p), 512);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
        ASSERT_LE(std::fabs(out.left[i]), 0.94);
    }
    // One sum per section is enough: a NaN or an infinity among the four memories makes it
    // non-finite, and opposite infinities add up to NaN.
    for (const Crossover* c : {&k.crossoverHigh, &k.crossoverMid, &k.crossoverLow})
        for (const BiquadSection& s : c->sections)
            ASSERT_TRUE(std::isfinite(s.s1L + s.s2L + s.s1R + s.s2R));
    ASSERT_TRUE(k.dynamics.allValuesFinite());
    ASSERT_TRUE(std::isfinite(k.heldSampleL) && std::isfinite(k.heldSampleR));

    // The next ordinary block is ordinary again: its output moves with its input.
    const StereoBuffer<Sample> next = test::TestNoise(12).stereo<Sample>(512, 0.5);
    out = test::render(k, next, test::settingsOf<Rules>(defaultParameterValues()), 512);
    double energy = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
        energy += static_cast<double>(out.left[i]) * out.left[i];
    }
    // Over 512 frames this asks for an RMS level of about 0.044, so a kernel that stays finite by
    // falling silent after the poison fails.
    EXPECT_GT(energy, 1.0);
}

TEST(StripKernel, NonFiniteSamplesAndParametersAreContained) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e30 fits in a float and is finite, so it passes a plain finiteness test and has to be
    // contained by other means.
    for (const double poison : {nan, inf, -inf, 1e30, -1e30}) {
        SCOPED_TRACE(poison);
        checkNonFinite<VstRules, float>(poison, -1);
        checkNonFinite<VstRules, double>(poison, -1);
        checkNonFinite<AuRules, float>(poison, -1);
        for (const int parameter : {kHigh, kBass, kHighF, kBassF, kThresh, kFader}) {
            SCOPED_TRACE(parameter);
            checkNonFinite<VstRules, float>(poison, parameter);
            checkNonFinite<VstRules, double>(poison, parameter);
            checkNonFinite<AuRules, float>(poison, parameter);
        }
    }
}

// A NaN parameter is taken as its default for the block: the output is the
// output of the default value, bit for bit.
TEST(StripKernel, NonFiniteParameterActsAsDefault) {
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        auto a = test::seededKernel<VstRules>();
        auto b = a;
        const auto in = test::TestNoise(static_cast<std::uint32_t>(20 + i)).stereo<float>(700, 0.6);
        ParameterValues p = defaultParameterValues();
        ParameterValues q = p;
        q[i] = std::numeric_limits<float>::quiet_NaN();
        const auto outA = test::render(a, in, test::settingsOf<VstRules>(p), 256);
        // With blocks of 256 the NaN arrives in three calls (256, 256 and 188 frames), so the
        // default must be taken each time, also when the state comes from an earlier such block.
        const auto outB = test::render(b, in, test::settingsOf<VstRules>(q), 256);
        EXPECT_EQ(std::memcmp(outA.left.data(), outB.left.data(), 700 * sizeof(float)), 0) << i;
        // Comparing the state as well reveals a NaN or a different value kept in a memory before
        // it is heard in the samples.
        EXPECT_EQ(test::differingStateGroups(a, b), "") << i;
    }
}

}  // namespace
}  // namespace tandrel
