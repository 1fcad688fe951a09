#pragma once
// A script of host calls played on another format's plug-in and on the VST
// 2.4 plug-in of this build, whose audio and parameter values the other
// must equal bit for bit. Each format's test has its own steps and runner;
// here are the VST 2.4 side, a block's buffers for both sides, and the loop
// that plays a script. The VST 2.4 side meets changes inside a block as a
// host that splits its blocks at automation events does: the frames up to a
// change, then setParameter, then the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

#include "KernelHarness.h"
#include "TestPlugin.h"
#include "params/ParameterTable.h"

namespace tandrel::vsthost {

// A parameter change that applies from frame `frame` of its block on.
struct TimedChange {
    std::uint32_t id;
    std::uint32_t frame;
    double value;
};

enum class Layout { Separate, InPlace };
enum class Precision { Single, Double };

// The values a state step loads: `first`, then 0.1 less for each parameter.
inline ParameterValues descendingChunk(float first) {
    ParameterValues chunk;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        chunk[i] = first - 0.1f * static_cast<float>(i);
    return chunk;
}

class Vst2Reference {
public:
    // Created after srand(seed), as the plug-in it is compared with.
    explicit Vst2Reference(unsigned seed) {
        std::srand(seed);
        plugin = std::make_unique<PluginInstance>(testLibrary());
        plugin->dispatch(vst::effOpen);
    }

    // Suspended, given the rate, resumed.
    void setRate(double rate) {
        plugin->dispatch(vst::effMainsChanged, 0, 0);
        setRateWhileActive(rate);
        plugin->dispatch(vst::effMainsChanged, 0, 1);
    }
    void setRateWhileActive(double rate) {
        plugin->dispatch(vst::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    }
    void restart() {
        plugin->dispatch(vst::effMainsChanged, 0, 0);
        plugin->dispatch(vst::effMainsChanged, 0, 1);
    }
    void setParameter(std::uint32_t id, double value) {
        plugin->effect().setParameter(&plugin->effect(), static_cast<vst::VstInt32>(id),
                                      static_cast<float>(value));
    }
    void setChunk(ParameterValues chunk) {
        plugin->dispatch(vst::effSetChunk, 0, sizeof chunk, chunk.data());
    }

    // One block, split at its changes in the order of their frames.
    template <class Sample>
    void process(Sample* inL, Sample* inR, Sample* outL, Sample* outR, std::uint32_t frames,
                 std::vector<TimedChange> changes) {
        std::stable_sort(
            changes.begin(), changes.end(),
            [](const TimedChange& a, const TimedChange& b) { return a.frame < b.frame; });
        vst::VstInt32 done = 0;
        const auto render = [&](vst::VstInt32 end) {
            if (end <= done) return;
            if constexpr (std::is_same_v<Sample, double>)
                plugin->processDoubleReplacing(inL + done, inR + done, outL + done, outR + done,
                                               end - done);
            else
                plugin->processReplacing(inL + done, inR + done, outL + done, outR + done,
                                         end - done);
            done = end;
        };
        for (const TimedChange& c : changes) {
            render(static_cast<vst::VstInt32>(c.frame));
            setParameter(c.id, c.value);
        }
        render(static_cast<vst::VstInt32>(frames));
    }

    // The values the other side's blocks use equal these to the bit.
    void expectParameters(const ParameterValues& used, int stepIndex) {
        for (std::uint32_t id = 0; id < kParameterCount; ++id)
            ASSERT_EQ(test::bitsOf(used[id]),
                      test::bitsOf(plugin->effect().getParameter(&plugin->effect(),
                                                                 static_cast<vst::VstInt32>(id))))
                << "step " << stepIndex << " parameter " << id;
    }

private:
    std::unique_ptr<PluginInstance> plugin;
};

// One block's input and output for each side, with one canary sample past
// the block that shows nothing is written beyond it. In place, each side's
// outputs are its inputs.
template <class Sample>
struct ComparedBlock {
    static constexpr Sample kCanary = static_cast<Sample>(-77.5);

    ComparedBlock(std::size_t time, std::size_t frames, Layout layout)
        : frames(frames),
          input(test::busyInputWithCanary(time, frames, kCanary)),
          referenceInput(input),
          outputs(canaries(frames)),
          referenceOutputs(canaries(frames)) {
        const bool inPlace = layout == Layout::InPlace;
        outL = inPlace ? input.left.data() : outputs.left.data();
        outR = inPlace ? input.right.data() : outputs.right.data();
        referenceOutL = inPlace ? referenceInput.left.data() : referenceOutputs.left.data();
        referenceOutR = inPlace ? referenceInput.right.data() : referenceOutputs.right.data();
    }
    ComparedBlock(const ComparedBlock&) = delete;
    ComparedBlock& operator=(const ComparedBlock&) = delete;

    // Every frame and the canary past them, to the bit.
    void expectSameOutput(int stepIndex) const {
        for (std::size_t i = 0; i <= frames; ++i) {
            ASSERT_EQ(test::bitsOf(outL[i]), test::bitsOf(referenceOutL[i]))
                << "step " << stepIndex << " frame " << i;
            ASSERT_EQ(test::bitsOf(outR[i]), test::bitsOf(referenceOutR[i]))
                << "step " << stepIndex << " frame " << i;
        }
    }

    static test::StereoBuffer<Sample> canaries(std::size_t frames) {
        test::StereoBuffer<Sample> b;
        b.left.assign(frames + 1, kCanary);
        b.right.assign(frames + 1, kCanary);
        return b;
    }

    std::size_t frames;
    test::StereoBuffer<Sample> input, referenceInput, outputs, referenceOutputs;
    Sample *outL, *outR, *referenceOutL, *referenceOutR;
};

// Plays the script on a new Runner for each seed, up to the first fatal failure.
template <class Runner, class Script>
void playScript(const Script& script, std::initializer_list<unsigned> seeds) {
    for (unsigned seed : seeds) {
        Runner runner(seed);
        for (std::size_t i = 0; i < script.size(); ++i) {
            runner.run(script[i], static_cast<int>(i));
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace tandrel::vsthost
