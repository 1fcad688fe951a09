// The optimised kernel against its plain form over long random runs: every
// output bit and the whole state after every block, for both processor
// encodings, both precisions and both rule sets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>

#include "KernelHarness.h"
#include "ScopedFlushToZero.h"
#include "core/PlainStripKernel.h"

namespace tandrel {
namespace {

// One channel's test signal for a block, chosen at random per block.
template <class Sample>
void fillSignal(std::vector<Sample>& v, std::mt19937& gen, double& phase) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const int kind = static_cast<int>(gen() % 7);
    const double amplitude = std::ldexp(1.0, static_cast<int>(gen() % 16) - 8);  // 2^-8 .. 2^7
    for (std::size_t i = 0; i < v.size(); ++i) {
        double x = 0;
        switch (kind) {
        case 0: x = unit(gen) * amplitude; break;  // noise
        case 1: x = std::sin(phase += 0.0123 * (1 + gen() % 3)) * amplitude; break;
        case 2: x = 0.0; break;                                                   // silence
        case 3: x = std::ldexp(unit(gen), -140); break;                           // float denormals
        case 4: x = unit(gen) * 1e6; break;                                       // far above 1
        case 5: x = std::exp(-static_cast<double>(i) / 50.0) * unit(gen); break;  // decay
        default: x = (i % 2 ? -1.0 : 1.0) * amplitude; break;                     // alternating
        }
        v[i] = static_cast<Sample>(x);
    }
}

float randomValue(std::mt19937& gen) {
    static const float specials[] = {0.0f, 0.5f, 1.0f, 1.5f, -0.25f};
    if (gen() % 4 == 0) return specials[gen() % 5];
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen);
}

// One state value of either kernel, by number: filter memories and dynamics
// windows, the groups whose overflow the block's end contains.
double& stateValue(StripState& k, std::size_t which) {
    Crossover* const crossovers[] = {&k.crossoverHigh, &k.crossoverMid, &k.crossoverLow};
    Crossover& c = *crossovers[which % 3];
    BiquadSection& s = c.sections[which / 3 % 3];
    double* const values[] = {&s.s1L,
                              &s.s2R,
                              &c.onePoleR,
                              &k.dynamics.slowHistL[which % 3],
                              &k.dynamics.fastSumR,
                              &k.dynamics.fastHistR[which % 3]};
    return *values[which / 9 % 6];
}

// The same value, not finite or close to overflow, put into both kernels'
// state, so the end-of-block containment is seen to act alike.
void poisonState(StripState& fast, StripState& plain, std::mt19937& gen) {
    static const double poisons[] = {std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(), 1e308, -1e300};
    const std::size_t which = gen() % 54;
    const double poison = poisons[gen() % 5];
    stateValue(fast, which) = poison;
    stateValue(plain, which) = poison;
}

template <class Rules, class Sample>
void compareBlock(StripKernel<Rules>& fast, PlainStripKernel<Rules>& plain,
                  const test::StereoBuffer<Sample>& in, std::int64_t frames,
                  const BlockSettings<Rules>& settings, bool inPlace, int block) {
    const std::size_t n = in.size();
    test::StereoBuffer<Sample> a = in, b = in, outA(n), outB(n);
    const auto count = static_cast<typename Rules::FrameCount>(frames);
    if (inPlace)
        fast.process(a.left.data(), a.right.data(), a.left.data(), a.right.data(), count, settings);
    else
        fast.process(in.left.data(), in.right.data(), outA.left.data(), outA.right.data(), count,
                     settings);
    plain.process(in.left.data(), in.right.data(), outB.left.data(), outB.right.data(), count,
                  settings);
    const test::StereoBuffer<Sample>& got = inPlace ? a : outA;
    ASSERT_TRUE(test::sameBits(got.left, outB.left)) << "left, block " << block;
    ASSERT_TRUE(test::sameBits(got.right, outB.right)) << "right, block " << block;
    ASSERT_EQ(test::differingStateGroups(fast, plain), "") << "state after block " << block;
}

// Block sizes for a run: mostly any size, or only single frames, which
// take a routine of their own.
enum class Blocks { AnySize, SingleFrames };

template <class Rules>
void runSideBySide(Encoding encoding, std::uint32_t seed, int blocks,
                   Blocks sizes = Blocks::AnySize) {
    std::mt19937 gen(seed);
    StripKernel<Rules> fast(encoding);
    PlainStripKernel<Rules> plain;
    fast.noiseStateL = plain.noiseStateL = 0u - (gen() % 32767 + 1);
    fast.noiseStateR = plain.noiseStateR = 0u - (gen() % 32767 + 1);
    static const double rates[] = {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    double phaseL = 0, phaseR = 0;
    BlockSettings<Rules> settings{defaultParameterValues(), 44100};
    for (int block = 0; block < blocks; ++block) {
        if (gen() % 3 != 0)  // some blocks keep the settings, so the design is reused
            for (float& v : settings.values)
                if (gen() % 2) v = randomValue(gen);
        if (gen() % 8 == 0)
            settings.sampleRate = static_cast<typename Rules::SampleRate>(
                gen() % 2 ? rates[gen() % 8]
                          : std::uniform_real_distribution<double>(22050.0, 192000.0)(gen));

        std::int64_t frames = static_cast<std::int64_t>(gen() % 4097);
        if (gen() % 6 == 0) frames = gen() % 40;
        if (gen() % 5 == 0) frames = gen() % 9;  // short blocks take a path of their own
        if (gen() % 20 == 0) frames = 0;
        if (Rules::kHasDoublePath && gen() % 25 == 0)
            frames = -static_cast<std::int64_t>(gen() % 9);
        if (sizes == Blocks::SingleFrames) frames = 1;
        const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        const bool inPlace = gen() % 3 == 0;
        if (gen() % 10 == 0) poisonState(fast, plain, gen);

        std::optional<test::ScopedFlushToZero> ftz;  // as an Audio Unit host renders
        if (!Rules::kHasDoublePath) ftz.emplace();
        if (Rules::kHasDoublePath && gen() % 2) {
            if constexpr (Rules::kHasDoublePath) {
                test::StereoBuffer<double> in(n);
                fillSignal(in.left, gen, phaseL);
                fillSignal(in.right, gen, phaseR);
                compareBlock(fast, plain, in, frames, settings, inPlace, block);
            }
        } else {
            test::StereoBuffer<float> in(n);
            fillSignal(in.left, gen, phaseL);
            fillSignal(in.right, gen, phaseR);
            compareBlock(fast, plain, in, frames, settings, inPlace, block);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Settings changes that leave some of the design's inputs bitwise as they
// were, each followed by a block through both kernels: the optimised one
// keeps the parts whose inputs stayed, the plain one designs everything
// afresh, so a part kept when it should have been redone shows in the
// output and the state.
template <class Rules>
void runKeptDesigns(Encoding encoding) {
    using Settings = BlockSettings<Rules>;
    StripKernel<Rules> fast(encoding);
    PlainStripKernel<Rules> plain;
    fast.noiseStateL = plain.noiseStateL = 0u - 777u;
    fast.noiseStateR = plain.noiseStateR = 0u - 999u;
    Settings settings{{0.8f, 0.5f, 0.5f, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.5f}, 48000};
    const struct {
        const char* what;
        void (*change)(Settings&);
    } steps[] = {
        {"the first design", [](Settings&) {}},
        // 3 HighF + HMidF and 3 BassF + LMidF stay: a split's control with them.
        {"the high split's Q factor alone",
         [](Settings& s) {
             s.values[kHighF] = 0.5625f;
             s.values[kHMidF] = 0.3125f;
         }},
        {"the low split's Q factor alone",
         [](Settings& s) {
             s.values[kBassF] = 0.5625f;
             s.values[kLMidF] = 0.3125f;
         }},
        {"BassF, beside the kept high split", [](Settings& s) { s.values[kBassF] = 0.2f; }},
        {"a band gain, beside three kept splits", [](Settings& s) { s.values[kHMid] = 0.9f; }},
        {"Thresh, beside three kept splits", [](Settings& s) { s.values[kThresh] = 0.25f; }},
        {"the rate alone", [](Settings& s) { s.sampleRate = 96000; }},
        {"the rate to zero", [](Settings& s) { s.sampleRate = 0; }},
        {"the rate's sign alone", [](Settings& s) { s.sampleRate = -s.sampleRate; }},
        {"the rate back", [](Settings& s) { s.sampleRate = 96000; }},
    };
    const test::StereoBuffer<float> in = test::TestNoise(31).stereo<float>(64, 0.7);
    int block = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(settings);
        compareBlock(fast, plain, in, 64, settings, false, block++);
        if (::testing::Test::HasFatalFailure()) return;
    }
    // A reset forgets the design along with the coefficients it wrote.
    std::srand(5);
    fast.reset();
    std::srand(5);
    plain.reset();
    SCOPED_TRACE("the same settings after a reset");
    compareBlock(fast, plain, in, 64, settings, false, block);
}

// Every encoding this processor runs.
class KernelEquivalence : public ::testing::TestWithParam<Encoding> {};

TEST_P(KernelEquivalence, VstRules) {
    for (std::uint32_t seed : {1u, 2u, 3u}) runSideBySide<VstRules>(GetParam(), seed, 120);
}

TEST_P(KernelEquivalence, AuRules) {
    for (std::uint32_t seed : {4u, 5u, 6u}) runSideBySide<AuRules>(GetParam(), seed, 120);
}

// Long runs of one-frame blocks, as sample-accurate automation gives,
// through loud and clipping signals and poisoned state.
TEST_P(KernelEquivalence, SingleFrameBlocks) {
    runSideBySide<VstRules>(GetParam(), 7, 3000, Blocks::SingleFrames);
    runSideBySide<AuRules>(GetParam(), 8, 3000, Blocks::SingleFrames);
}

// Two finite window averages whose sum overflows: the block's quick finite
// test fails, the state itself is finite and must stay as it is.
TEST_P(KernelEquivalence, HugeFiniteStateIsKept) {
    for (const std::int64_t frames : {1, 5, 32, 300}) {
        StripKernel<VstRules> fast(GetParam());
        PlainStripKernel<VstRules> plain;
        for (StripState* k : std::initializer_list<StripState*>{&fast, &plain}) {
            k->noiseStateL = 0u - 1234u;
            k->noiseStateR = 0u - 4321u;
            k->dynamics.slowHistL[1] = k->dynamics.fastHistL[1] = 1.5e308;
            k->dynamics.slowPhase = k->dynamics.fastPhase = 0.0;
        }
        test::StereoBuffer<float> in(static_cast<std::size_t>(frames));
        std::mt19937 gen(9);
        double phase = 0;
        fillSignal(in.left, gen, phase);
        fillSignal(in.right, gen, phase);
        // At the defaults the windows, started at phase 0, are too long to
        // roll over within the block.
        compareBlock(fast, plain, in, frames,
                     BlockSettings<VstRules>{defaultParameterValues(), 44100}, false, 0);
        EXPECT_EQ(fast.dynamics.slowHistL[1], 1.5e308) << frames << " frames";
    }
}

TEST_P(KernelEquivalence, KeptDesignsFollowTheirInputs) {
    // The fixture's premise: those two steps keep the split's control.
    const CrossoverInputs before = CrossoverDesign::splitInputs(defaultParameterValues(), 1.0);
    ParameterValues p = defaultParameterValues();
    p[kHighF] = p[kBassF] = 0.5625f;
    p[kHMidF] = p[kLMidF] = 0.3125f;
    const CrossoverInputs after = CrossoverDesign::splitInputs(p, 1.0);
    ASSERT_EQ(after.high.control, before.high.control);
    ASSERT_EQ(after.low.control, before.low.control);
    ASSERT_NE(after.high.factor, before.high.factor);
    ASSERT_NE(after.low.factor, before.low.factor);

    runKeptDesigns<VstRules>(GetParam());
    runKeptDesigns<AuRules>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Encodings, KernelEquivalence, ::testing::ValuesIn(supportedEncodings()),
                         [](const auto& info) { return encodingName(info.param); });

}  // namespace
}  // namespace tandrel
