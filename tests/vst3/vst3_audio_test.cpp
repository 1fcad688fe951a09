// The VST3 plug-in's audio equals the VST 2.4 plug-in's bit for bit. Both are
// created after the same srand, and get the same calls: rates, parameter
// writes, state, and blocks. The VST3 side receives automation as points
// inside process(); the VST 2.4 side gets it as a host that splits its blocks
// at automation events sends it: the frames up to a point, then
// setParameter, then the rest.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "KernelHarness.h"
#include "TestModule.h"
#include "Vst2Comparison.h"

namespace tandrel::vst3host {
namespace {

using test::bitsOf;

using vsthost::Layout;
using vsthost::Precision;
using vsthost::TimedChange;

// Rate: deactivate, set up, activate; RateWhileActive: set up without
// deactivating, as some hosts do.
enum class Action { Block, Rate, RateWhileActive, Parameter, State, Restart };
struct Step {
    Action action;
    std::uint32_t frames = 0;
    Layout layout = Layout::Separate;
    Precision precision = Precision::Single;
    std::vector<vsthost::TimedChange> changes = {};
    double value = 0.0;    // Rate, Parameter, State
    std::uint32_t id = 0;  // Parameter
};

class Runner {
public:
    explicit Runner(unsigned seed) : vst3(createdAfter(seed)), vst2(seed) {}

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
            vst2.setRate(step.value);
            break;
        case Action::RateWhileActive: {
            ProcessSetup setup{kRealtime, kSample32, 4096, step.value};
            ASSERT_EQ(vst3->processor().setupProcessing(setup), kResultOk);
            vst2.setRateWhileActive(step.value);
            break;
        }
        case Action::Restart:
            vst3->stop();
            vst3->start(rate, kSample64);
            vst2.restart();
            break;
        case Action::Parameter:
            // A VST3 host shows the edit in the controller and sends it to the
            // processor at the start of the next block.
            vst3->controller().setParamNormalized(step.id, step.value);
            pendingEdits.push_back({step.id, 0, step.value});
            vst2.setParameter(step.id, step.value);
            break;
        case Action::State: {
            const ParameterValues chunk = vsthost::descendingChunk(static_cast<float>(step.value));
            std::vector<std::uint8_t> bytes(40);
            std::memcpy(bytes.data(), chunk.data(), 40);
            MemoryStream stream(bytes);
            ASSERT_EQ(vst3->component().setState(&stream), kResultOk);
            vst2.setChunk(chunk);
            break;
        }
        }
        if (step.action == Action::Rate || step.action == Action::RateWhileActive)
            rate = step.value;
    }

private:
    static std::unique_ptr<Vst3Instance> createdAfter(unsigned seed) {
        std::srand(seed);
        return std::make_unique<Vst3Instance>(testModule());
    }

    template <class Sample>
    void block(const Step& step, int stepIndex) {
        vsthost::ComparedBlock<Sample> b(time, step.frames, step.layout);
        ParameterChanges changes;
        for (const TimedChange& p : pendingEdits)
            changes.add(p.id, static_cast<int32>(p.frame), p.value);
        pendingEdits.clear();
        for (const TimedChange& p : step.changes)
            changes.add(p.id, static_cast<int32>(p.frame), p.value);
        ASSERT_EQ(vst3->process(b.input.left.data(), b.input.right.data(), b.outL, b.outR,
                                static_cast<int32>(step.frames), &changes),
                  kResultOk);
        vst2.process(b.referenceInput.left.data(), b.referenceInput.right.data(), b.referenceOutL,
                     b.referenceOutR, step.frames, step.changes);

        ASSERT_NO_FATAL_FAILURE(b.expectSameOutput(stepIndex));
        ASSERT_NO_FATAL_FAILURE(vst2.expectParameters(vst3->componentValues(), stepIndex));
        time += step.frames;
    }

    std::unique_ptr<Vst3Instance> vst3;
    vsthost::Vst2Reference vst2;
    std::vector<TimedChange> pendingEdits;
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
        {A::Block, 300, L::Separate, P::Double},
        // Set up again while active: the next block runs at the new rate.
        {A::RateWhileActive, 0, L::Separate, P::Single, {}, 88200.0},
        {A::Block, 300, L::InPlace, P::Single, {{7, 10, 0.4}}},
        {A::Parameter, 0, L::Separate, P::Single, {}, 1.5, 9},
        {A::Block, 600, L::Separate, P::Single, {{0, 599, 0.1}}},
    };
    vsthost::playScript<Runner>(script, {1u, 2024u});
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
    EXPECT_EQ(a.componentValues()[4], 0.6f);
    EXPECT_EQ(a.componentValues()[3], 0.8f);
    EXPECT_EQ(a.componentValues()[5], 0.5f);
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
    EXPECT_EQ(plugin.componentValues()[2], 0.125f);
    data.symbolicSampleSize = 7;
    EXPECT_EQ(plugin.processor().process(data), kInvalidArgument);
    data.symbolicSampleSize = kSample64;
    data.numSamples = -1;
    EXPECT_EQ(plugin.processor().process(data), kInvalidArgument);
}

// The controller's values are the host's view of the parameters. The values
// the blocks use change only at the points of process()'s queues and through
// the component's setState: a controller edit, a stale echo from the host's
// editor included, never reaches the audio by itself.
TEST(Vst3Audio, TheControllersValuesNeverReachTheBlocks) {
    std::srand(9);
    Vst3Instance edited(testModule());
    std::srand(9);
    Vst3Instance untouched(testModule());
    std::size_t time = 0;
    const auto blocksAgree = [&](IParameterChanges* changes) {
        const std::size_t n = 512;
        test::StereoBuffer<float> in = test::busyInputWithCanary<float>(time, n, 0.0f);
        test::StereoBuffer<float> a(n), b(n);
        edited.process(in.left.data(), in.right.data(), a.left.data(), a.right.data(), n, changes);
        untouched.process(in.left.data(), in.right.data(), b.left.data(), b.right.data(), n,
                          changes);
        time += n;
        return std::memcmp(a.left.data(), b.left.data(), n * sizeof(float)) == 0 &&
               std::memcmp(a.right.data(), b.right.data(), n * sizeof(float)) == 0;
    };
    const ParameterValues defaults = defaultParameterValues();
    const ParameterValues viewed = {0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 0.9f, 0.15f, 0.05f};

    ParameterValues view = viewed;
    MemoryStream viewState = chunkStream(viewed);
    ASSERT_EQ(edited.controller().setComponentState(&viewState), kResultOk);
    ASSERT_EQ(edited.controller().setParamNormalized(9, 0.01), kResultOk);
    view[9] = 0.01f;
    MemoryStream controllerState = chunkStream(viewed);
    ASSERT_EQ(edited.controller().setState(&controllerState), kResultOk);
    EXPECT_TRUE(blocksAgree(nullptr));
    EXPECT_EQ(edited.componentValues(), defaults);
    EXPECT_EQ(edited.controllerValues(), view);

    ParameterChanges automation;
    automation.add(8, 0, 0.3);
    automation.add(2, 200, 0.8);
    EXPECT_TRUE(blocksAgree(&automation));
    ParameterValues used = defaults;
    used[8] = 0.3f;
    used[2] = 0.8f;
    EXPECT_EQ(edited.componentValues(), used);
    EXPECT_EQ(edited.controllerValues(), view);

    const ParameterValues restored = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.7f};
    MemoryStream first = chunkStream(restored), second = chunkStream(restored);
    ASSERT_EQ(edited.component().setState(&first), kResultOk);
    ASSERT_EQ(untouched.component().setState(&second), kResultOk);
    EXPECT_TRUE(blocksAgree(nullptr));
    EXPECT_EQ(edited.componentValues(), restored);
    EXPECT_EQ(edited.controllerValues(), view);

    // The controller keeps no state of its own: its parameters come from the
    // component's state.
    MemoryStream controllerSaved;
    EXPECT_EQ(edited.controller().getState(&controllerSaved), kResultOk);
    EXPECT_TRUE(controllerSaved.bytes.empty());
}

// A block whose input bus is missing or short, or whose output bus is short,
// cannot be processed: every output channel the host gave is silenced and
// flagged so, nothing past the block is written, and the block's parameter
// changes apply as usual.
template <class Sample>
void checkUnprocessableBlocksAreSilenced() {
    struct Case {
        const char* what;
        int32 numInputs;
        bool inputBuses;  // data.inputs points at the bus
        bool inputArray;  // the bus has its channel pointer array
        // One letter per channel: 'x' a buffer, '-' a null pointer.
        const char* inputs;
        const char* outputs;
    };
    const Case cases[] = {
        {"no input bus", 0, false, true, "", "xx"},
        {"an input count without buses", 1, false, true, "", "xx"},
        {"an input bus of no channels", 1, true, true, "", "xx"},
        {"a mono input", 1, true, true, "x", "xx"},
        {"no input channel array", 1, true, false, "xx", "xx"},
        {"no left input", 1, true, true, "-x", "xx"},
        {"no right input", 1, true, true, "x-", "xx"},
        {"a mono output", 1, true, true, "xx", "x"},
        {"no left output", 1, true, true, "xx", "-x"},
        {"three outputs and no input", 0, false, true, "", "xxx"},
    };
    constexpr int32 n = 64;
    const Sample stale = static_cast<Sample>(0.7), canary = static_cast<Sample>(-77.5);
    for (const Case& c : cases) {
        Vst3Instance plugin(testModule());
        plugin.start(48000.0, std::is_same_v<Sample, double> ? kSample64 : kSample32);
        const auto channels = [&](const char* layout, std::vector<std::vector<Sample>>& buffers,
                                  std::vector<Sample*>& pointers, Sample fill) {
            for (const char* p = layout; *p != '\0'; ++p) {
                buffers.emplace_back(n + 1, fill);
                buffers.back()[n] = canary;
                pointers.push_back(*p == 'x' ? buffers.back().data() : nullptr);
            }
        };
        std::vector<std::vector<Sample>> inBuffers, outBuffers;
        std::vector<Sample*> inPointers, outPointers;
        channels(c.inputs, inBuffers, inPointers, static_cast<Sample>(0.25));
        channels(c.outputs, outBuffers, outPointers, stale);
        AudioBusBuffers input{}, output{};
        input.numChannels = static_cast<int32>(inPointers.size());
        output.numChannels = static_cast<int32>(outPointers.size());
        output.silenceFlags = 0;
        Sample** inArray = c.inputArray ? inPointers.data() : nullptr;
        if constexpr (std::is_same_v<Sample, double>) {
            input.channelBuffers64 = inArray;
            output.channelBuffers64 = outPointers.data();
        } else {
            input.channelBuffers32 = inArray;
            output.channelBuffers32 = outPointers.data();
        }
        ParameterChanges changes;
        changes.add(2, 0, 0.125);
        changes.add(6, 40, 0.9);
        ProcessData data{};
        data.symbolicSampleSize = std::is_same_v<Sample, double> ? kSample64 : kSample32;
        data.numSamples = n;
        data.numInputs = c.numInputs;
        data.inputs = c.inputBuses ? &input : nullptr;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputParameterChanges = &changes;
        ASSERT_EQ(plugin.processor().process(data), kResultOk) << c.what;

        uint64 given = 0;
        for (std::size_t ch = 0; ch < outPointers.size(); ++ch) {
            if (outPointers[ch] == nullptr) continue;
            given |= uint64{1} << ch;
            for (int32 i = 0; i < n; ++i)
                ASSERT_EQ(bitsOf(outBuffers[ch][i]), bitsOf(Sample{0}))
                    << c.what << ", channel " << ch << ", frame " << i;
            EXPECT_EQ(bitsOf(outBuffers[ch][n]), bitsOf(canary)) << c.what;
        }
        EXPECT_EQ(output.silenceFlags, given) << c.what;
        const ParameterValues used = plugin.componentValues();
        EXPECT_EQ(used[2], 0.125f) << c.what;
        EXPECT_EQ(used[6], 0.9f) << c.what;
    }
}

TEST(Vst3Audio, UnprocessableBlocksAreSilenced) {
    checkUnprocessableBlocksAreSilenced<float>();
    checkUnprocessableBlocksAreSilenced<double>();
}

// setupProcessing refuses a rate that is not finite and positive, or that the
// VST 2.4 plug-in's float rate cannot carry (past 2^24 Hz a float no longer
// holds every whole rate), and keeps the set-up in force.
TEST(Vst3Audio, RatesAFloatRateCannotCarryAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    const double refused[] = {0.0,
                              -0.0,
                              -48000.0,
                              std::numeric_limits<double>::quiet_NaN(),
                              inf,
                              -inf,
                              1e12,
                              16777217.0,
                              std::numeric_limits<double>::max(),
                              1e-60,  // positive, but 0 as a float
                              std::numeric_limits<double>::denorm_min()};
    std::srand(3);
    Vst3Instance tried(testModule());
    std::srand(3);
    Vst3Instance kept(testModule());
    tried.start(48000.0, kSample32);
    kept.start(48000.0, kSample32);
    tried.stop();
    for (double rate : refused) {
        ProcessSetup setup{kRealtime, kSample32, 4096, rate};
        EXPECT_EQ(tried.processor().setupProcessing(setup), kInvalidArgument) << rate;
    }
    tried.component().setActive(1);
    tried.processor().setProcessing(1);
    const std::size_t n = 1024;
    test::StereoBuffer<float> in = test::busyInputWithCanary<float>(0, n, 0.0f);
    test::StereoBuffer<float> a(n), b(n);
    tried.process(in.left.data(), in.right.data(), a.left.data(), a.right.data(), n, nullptr);
    kept.process(in.left.data(), in.right.data(), b.left.data(), b.right.data(), n, nullptr);
    EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), n * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), n * sizeof(float)), 0);

    const double accepted[] = {1.0,      8000.0,   44100.0,   44100.0 * 1000.0 / 1001.0,
                               192000.0, 768000.0, 16777216.0};
    Vst3Instance plugin(testModule());
    for (double rate : accepted) {
        ProcessSetup setup{kRealtime, kSample64, 4096, rate};
        EXPECT_EQ(plugin.processor().setupProcessing(setup), kResultOk) << rate;
    }
}

}  // namespace
}  // namespace tandrel::vst3host
