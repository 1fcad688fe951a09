// The VST3 plug-in's audio equals the VST 2.4 plug-in's bit for bit. Both are
// created after the same srand, and get the same calls: rates, parameter
// writes, state, and blocks. The VST3 side receives automation as points
// inside process(); the VST 2.4 side gets it as a host that splits its blocks
// at automation events sends it: the frames up to a point, then
// setParameter, then the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "KernelHarness.h"
#include "TestModule.h"

namespace tandrel::vst3host {
namespace {

using test::bitsOf;

struct Point {
    ParamID id;
    int32 offset;
    double value;
};

enum class Action { Block, Rate, Parameter, State, Restart };
enum class Layout { Separate, InPlace };
enum class Precision { Single, Double };

struct Step {
    Action action;
    int32 frames = 0;
    Layout layout = Layout::Separate;
    Precision precision = Precision::Single;
    std::vector<Point> points = {};
    double value = 0.0;  // Rate, Parameter, State
    ParamID id = 0;      // Parameter
};

class Runner {
public:
    explicit Runner(unsigned seed) {
        std::srand(seed);
        vst3 = std::make_unique<Vst3Instance>(testModule());
        std::srand(seed);
        vst2 = std::make_unique<vsthost::PluginInstance>(vsthost::testLibrary());
        vst2->dispatch(vst::effOpen);
    }

    void run(const Step& step, int stepIndex) {
        switch (step.action) {
        case Action::Block:
            if (step.precision == Precision::Double)
                block<double>(step, stepIndex);
            else
                block<float>(step, stepIndex);
            break;
        case Action::Rate:
            vst3->start(step.value, kSample32);
            vst2->dispatch(vst::effMainsChanged, 0, 0);
            vst2->dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(step.value));
            vst2->dispatch(vst::effMainsChanged, 0, 1);
            break;
        case Action::Restart:
            vst3->stop();
            vst3->start(rate, kSample64);
            vst2->dispatch(vst::effMainsChanged, 0, 0);
            vst2->dispatch(vst::effMainsChanged, 0, 1);
            break;
        case Action::Parameter:
            vst3->controller().setParamNormalized(step.id, step.value);
            vst2->effect().setParameter(&vst2->effect(), static_cast<int32>(step.id),
                                        static_cast<float>(step.value));
            break;
        case Action::State: {
            ParameterValues chunk;
            for (std::size_t i = 0; i < kParameterCount; ++i)
                chunk[i] = static_cast<float>(step.value) - 0.1f * static_cast<float>(i);
            std::vector<std::uint8_t> bytes(40);
            std::memcpy(bytes.data(), chunk.data(), 40);
            MemoryStream stream(bytes);
            ASSERT_EQ(vst3->component().setState(&stream), kResultOk);
            vst2->dispatch(vst::effSetChunk, 0, 40, chunk.data());
            break;
        }
        }
        if (step.action == Action::Rate) rate = step.value;
    }

private:
    template <class Sample>
    void block(const Step& step, int stepIndex) {
        const std::size_t n = static_cast<std::size_t>(step.frames);
        // One canary sample past the block shows nothing is written beyond it.
        const Sample canary = static_cast<Sample>(-77.5);
        test::StereoBuffer<Sample> in = test::busyInputWithCanary(time, n, canary);
        std::vector<Sample>&inL = in.left, &inR = in.right;
        std::vector<Sample> in2L = inL, in2R = inR;
        std::vector<Sample> outL(n + 1, canary), outR(n + 1, canary);
        std::vector<Sample> out2L(n + 1, canary), out2R(n + 1, canary);
        const bool inPlace = step.layout == Layout::InPlace;
        Sample* pL = inPlace ? inL.data() : outL.data();
        Sample* pR = inPlace ? inR.data() : outR.data();
        Sample* p2L = inPlace ? in2L.data() : out2L.data();
        Sample* p2R = inPlace ? in2R.data() : out2R.data();

        ParameterChanges changes;
        for (const Point& p : step.points) changes.add(p.id, p.offset, p.value);
        ASSERT_EQ(vst3->process(inL.data(), inR.data(), pL, pR, step.frames, &changes), kResultOk);

        // The VST 2.4 host's way: the frames before each point, then the point.
        std::vector<Point> points = step.points;
        std::stable_sort(points.begin(), points.end(),
                         [](const Point& a, const Point& b) { return a.offset < b.offset; });
        int32 done = 0;
        const auto render = [&](int32 end) {
            if (end <= done) return;
            if constexpr (std::is_same_v<Sample, double>)
                vst2->processDoubleReplacing(in2L.data() + done, in2R.data() + done, p2L + done,
                                             p2R + done, end - done);
            else
                vst2->processReplacing(in2L.data() + done, in2R.data() + done, p2L + done,
                                       p2R + done, end - done);
            done = end;
        };
        for (const Point& p : points) {
            render(p.offset);
            vst2->effect().setParameter(&vst2->effect(), static_cast<int32>(p.id),
                                        static_cast<float>(p.value));
        }
        render(step.frames);

        for (std::size_t i = 0; i <= n; ++i) {
            ASSERT_EQ(bitsOf(pL[i]), bitsOf(p2L[i])) << "step " << stepIndex << " frame " << i;
            ASSERT_EQ(bitsOf(pR[i]), bitsOf(p2R[i])) << "step " << stepIndex << " frame " << i;
        }
        for (ParamID id = 0; id < 10; ++id)
            ASSERT_EQ(bitsOf(static_cast<float>(vst3->controller().getParamNormalized(id))),
                      bitsOf(vst2->effect().getParameter(&vst2->effect(), static_cast<int32>(id))))
                << "step " << stepIndex << " parameter " << id;
        time += n;
    }

    std::unique_ptr<Vst3Instance> vst3;
    std::unique_ptr<vsthost::PluginInstance> vst2;
    double rate = 44100.0;
    std::size_t time = 0;
};

TEST(Vst3Audio, EqualsTheVst2PluginBitForBit) {
    using A = Action;
    using L = Layout;
    using P = Precision;
    const std::vector<Step> script = {
        // Before setupProcessing both run at 44100.
        {A::Parameter, 0, L::Separate, P::Single, {}, 0.85, 4},
        {A::Block, 512, L::Separate, P::Single},
        {A::Rate, 0, L::Separate, P::Single, {}, 48000.0},
        {A::Block, 4096, L::Separate, P::Single},
        {A::Block, 4096, L::InPlace, P::Double},
        {A::Block, 1, L::Separate, P::Single},
        {A::Block, 1, L::InPlace, P::Double},
        {A::Block, 0, L::Separate, P::Single},
        {A::Block, 0, L::InPlace, P::Double},
        // Automation at the first frame, the second and the last.
        {A::Block, 4096, L::Separate, P::Single, {{0, 0, 0.9}, {3, 1, 0.2}, {8, 4095, 0.3}}},
        {A::Block, 4096, L::InPlace, P::Double, {{9, 0, 0.7}, {4, 1, 0.1}, {5, 4095, 0.8}}},
        {A::Block, 1, L::InPlace, P::Single, {{2, 0, 0.05}}},
        {A::Block, 2, L::Separate, P::Double, {{2, 0, 0.15}, {1, 1, 0.65}}},
        // Points of one parameter in a row, a ramp, two at one offset.
        {A::Block,
         300,
         L::Separate,
         P::Single,
         {{8, 0, 0.2},
          {8, 100, 0.25},
          {8, 200, 0.3},
          {8, 299, 0.35},
          {1, 100, 0.9},
          {1, 100, 0.4}}},
        // A block of no frames only applies its points.
        {A::Block, 0, L::Separate, P::Single, {{0, 0, 0.33}, {9, 0, 0.25}}},
        {A::Block, 777, L::InPlace, P::Single},
        {A::State, 0, L::Separate, P::Single, {}, 0.95},
        {A::Block, 129, L::Separate, P::Double},
        {A::Restart},
        {A::Block, 4096, L::Separate, P::Double, {{6, 4095, 0.9}}},
        {A::Rate, 0, L::Separate, P::Single, {}, 96000.0},
        {A::Block, 1000, L::InPlace, P::Single, {{3, 1, 0.7}}},
        // A rate that a float does not hold exactly reaches both as the same float.
        {A::Rate, 0, L::Separate, P::Single, {}, 44099.999999},
        {A::Parameter, 0, L::Separate, P::Single, {}, 1.5, 9},
        {A::Block, 600, L::Separate, P::Single, {{0, 599, 0.1}}},
    };
    for (unsigned seed : {1u, 2024u}) {
        Runner runner(seed);
        for (std::size_t i = 0; i < script.size(); ++i) {
            runner.run(script[i], static_cast<int>(i));
            if (HasFatalFailure()) return;
        }
    }
}

// Offsets outside the block, a queue for no parameter, a second queue for
// one parameter: the block runs as the first queues' in-range points say.
TEST(Vst3Audio, OutOfRangePointsAreHeldToTheBlock) {
    std::srand(5);
    Vst3Instance a(testModule());
    std::srand(5);
    Vst3Instance b(testModule());
    std::vector<float> in(256, 0.25f), aL(256), aR(256), bL(256), bR(256);
    ParameterChanges odd;
    odd.add(3, -5, 0.8);  // before the block: from its first frame
    odd.add(4, 100, 0.3);
    odd.add(4, 9999, 0.6);       // past the block: after its last frame
    odd.add(77, 10, 0.5);        // no such parameter
    odd.queues.emplace_back(3);  // a second queue for parameter 3
    odd.queues.back().points.push_back({50, 0.1});
    odd.queues.emplace_back(5);  // parameter 5: an empty queue, then one with a point
    odd.queues.emplace_back(5);
    odd.queues.back().points.push_back({60, 0.9});
    ParameterChanges plain;
    plain.add(3, 0, 0.8);
    plain.add(4, 100, 0.3);
    ASSERT_EQ(a.process(in.data(), in.data(), aL.data(), aR.data(), 256, &odd), kResultOk);
    ASSERT_EQ(b.process(in.data(), in.data(), bL.data(), bR.data(), 256, &plain), kResultOk);
    EXPECT_EQ(aL, bL);
    EXPECT_EQ(aR, bR);
    EXPECT_EQ(a.controller().getParamNormalized(4), static_cast<double>(0.6f));
    EXPECT_EQ(a.controller().getParamNormalized(3), static_cast<double>(0.8f));
    EXPECT_EQ(a.controller().getParamNormalized(5), 0.5);
}

// A call with no buffers only applies the changes; a bad call is refused.
TEST(Vst3Audio, CallsWithoutBuffersOnlyApplyChanges) {
    Vst3Instance plugin(testModule());
    ParameterChanges changes;
    changes.add(2, 0, 0.125);
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.inputParameterChanges = &changes;
    ASSERT_EQ(plugin.processor().process(data), kResultOk);
    EXPECT_EQ(plugin.controller().getParamNormalized(2), 0.125);
    data.symbolicSampleSize = 7;
    EXPECT_EQ(plugin.processor().process(data), kInvalidArgument);
    data.symbolicSampleSize = kSample64;
    data.numSamples = -1;
    EXPECT_EQ(plugin.processor().process(data), kInvalidArgument);
}

}  // namespace
}  // namespace tandrel::vst3host
