// The CLAP plug-in's audio equals the VST 2.4 plug-in's bit for bit. Both are
// created after the same srand and get the same calls: rates, parameter
// writes, state, resets and blocks. The CLAP side receives automation as
// events inside process(); the VST 2.4 side gets it as a host that splits
// its blocks at automation events sends it: the frames up to an event, then
// setParameter, then the rest.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestClap.h"
#include "TestPlugin.h"
#include "Vst2Comparison.h"

namespace tandrel::claphost {
namespace {

using vsthost::Layout;
using vsthost::Precision;

enum class Action { Block, Rate, Parameter, State, Restart, StartStop };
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
    explicit Runner(unsigned seed) : clap(seed), vst2(seed) { clap->run(rate); }

    void run(const Step& step, int stepIndex) {
        switch (step.action) {
        case Action::Block:
            if (step.precision == Precision::Double)
                block<double>(step, stepIndex);
            else
                block<float>(step, stepIndex);
            break;
        case Action::Rate:
            rate = step.value;
            restartClap();
            vst2.setRate(rate);
            break;
        case Action::Restart:
            restartClap();
            vst2.restart();
            break;
        case Action::StartStop:
            clap->stopProcessing();
            ASSERT_TRUE(clap->startProcessing());
            break;
        case Action::Parameter: {
            // While processing, flush runs where process would.
            EventList events;
            events.addValue(step.id, 0, step.value);
            clap->params().flush(&clap->plugin(), events.input(), events.output());
            vst2.setParameter(step.id, step.value);
            break;
        }
        case Action::State: {
            const ParameterValues chunk = vsthost::descendingChunk(static_cast<float>(step.value));
            std::vector<std::uint8_t> bytes(40);
            std::memcpy(bytes.data(), chunk.data(), 40);
            ASSERT_TRUE(clap->load(bytes));
            vst2.setChunk(chunk);
            break;
        }
        }
    }

private:
    void restartClap() {
        clap->stopProcessing();
        clap->deactivate();
        clap->run(rate);
    }

    template <class Sample>
    void block(const Step& step, int stepIndex) {
        vsthost::ComparedBlock<Sample> b(time, step.frames, step.layout);
        EventList events;
        for (const vsthost::TimedChange& c : step.changes) events.addValue(c.id, c.frame, c.value);
        ASSERT_EQ(clap->process(b.input.left.data(), b.input.right.data(), b.outL, b.outR,
                                step.frames, &events),
                  CLAP_PROCESS_CONTINUE);
        vst2.process(b.referenceInput.left.data(), b.referenceInput.right.data(), b.referenceOutL,
                     b.referenceOutR, step.frames, step.changes);

        ASSERT_NO_FATAL_FAILURE(b.expectSameOutput(stepIndex));
        ParameterValues used;
        for (clap_id id = 0; id < kParameterCount; ++id)
            used[id] = static_cast<float>(clap->value(id));
        ASSERT_NO_FATAL_FAILURE(vst2.expectParameters(used, stepIndex));
        time += step.frames;
    }

    TestInstance clap;
    vsthost::Vst2Reference vst2;
    double rate = 44100.0;
    std::size_t time = 0;
};

TEST(ClapAudio, EqualsTheVst2PluginBitForBit) {
    using A = Action;
    using L = Layout;
    using P = Precision;
    const std::vector<Step> script = {
        {A::Parameter, 0, L::Separate, P::Single, {}, 0.85, 4},
        {A::Block, 512, L::Separate, P::Single},
        {A::Rate, 0, L::Separate, P::Single, {}, 48000.0},
        {A::Block, 4096, L::Separate, P::Single},
        {A::Block, 4096, L::InPlace, P::Double},
        {A::Block, 4096, L::Separate, P::Double},
        {A::Block, 4096, L::InPlace, P::Single},
        {A::Block, 1, L::Separate, P::Single},
        {A::Block, 1, L::InPlace, P::Double},
        {A::Block, 0, L::Separate, P::Single},
        {A::Block, 0, L::InPlace, P::Double},
        // Events at the first frame, the second and the last.
        {A::Block, 4096, L::Separate, P::Single, {{0, 0, 0.9}, {3, 1, 0.2}, {8, 4095, 0.3}}},
        {A::Block, 4096, L::InPlace, P::Double, {{9, 0, 0.7}, {4, 1, 0.1}, {5, 4095, 0.8}}},
        {A::Block, 1, L::InPlace, P::Single, {{2, 0, 0.05}}},
        {A::Block, 2, L::Separate, P::Double, {{2, 0, 0.15}, {1, 1, 0.65}}},
        // Events of one parameter in a row, a ramp, two at one time.
        {A::Block,
         300,
         L::Separate,
         P::Single,
         {{8, 0, 0.2},
          {8, 100, 0.25},
          {1, 100, 0.9},
          {1, 100, 0.4},
          {8, 200, 0.3},
          {8, 299, 0.35}}},
        // A block of no frames only applies its events.
        {A::Block, 0, L::Separate, P::Single, {{0, 0, 0.33}, {9, 0, 0.25}}},
        // A host that starts and stops around every block changes nothing.
        {A::StartStop},
        {A::Block, 777, L::InPlace, P::Single},
        {A::StartStop},
        {A::State, 0, L::Separate, P::Single, {}, 0.95},
        {A::Block, 129, L::Separate, P::Double},
        {A::Restart},
        {A::Block, 4096, L::Separate, P::Double, {{6, 4095, 0.9}}},
        {A::Rate, 0, L::Separate, P::Single, {}, 96000.0},
        {A::Block, 1000, L::InPlace, P::Single, {{3, 1, 0.7}}},
        // A rate that a float does not hold exactly reaches both as the same float.
        {A::Rate, 0, L::Separate, P::Single, {}, 44099.999999},
        {A::Block, 600, L::Separate, P::Single, {{0, 599, 0.1}}},
    };
    vsthost::playScript<Runner>(script, {1u, 2024u});
}

// The state chunk is the VST 2.4 plug-in's: the same values save as the
// same 40 bytes, and each loads the other's.
TEST(ClapAudio, StateChunkIsTheVst2Chunk) {
    TestInstance clap;
    vsthost::PluginInstance vst2(vsthost::testLibrary());
    EventList events;
    for (clap_id id = 0; id < kParameterCount; ++id) {
        const double value = 0.05 + 0.09 * id;
        events.addValue(id, 0, value);
        vst2.effect().setParameter(&vst2.effect(), static_cast<vst::VstInt32>(id),
                                   static_cast<float>(value));
    }
    clap->params().flush(&clap->plugin(), events.input(), events.output());
    void* vstChunk = nullptr;
    const auto size = vst2.dispatch(vst::effGetChunk, 0, 0, &vstChunk);
    ASSERT_EQ(size, 40);
    const auto* vstBytes = static_cast<const std::uint8_t*>(vstChunk);
    EXPECT_EQ(clap->save(), std::vector<std::uint8_t>(vstBytes, vstBytes + 40));
}

}  // namespace
}  // namespace tandrel::claphost
