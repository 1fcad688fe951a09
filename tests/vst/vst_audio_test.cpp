// Audio through the binary interface equals the kernel's own output bit for
// bit: one plug-in object and one reference kernel, seeded by the same
// srand, run the same script of blocks, rate changes, suspends and parameter
// writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KernelHarness.h"
#include "TestPlugin.h"
#include "core/StripKernel.h"
#include "params/StateChunk.h"

namespace tandrel::vsthost {
namespace {

using Kernel = StripKernel<VstRules>;

using test::bitsOf;

// What a script step does. Float and Double process a block and compare it; the others change
// state that later blocks must reflect.
enum class Action {
    Float,
    Double,
    SampleRate,
    BlockSizeAndSampleRate,
    Suspend,
    Resume,
    Parameter,
    Chunk
};
// InPlace hands the plug-in its input buffers as output buffers too.
enum class Layout { Separate, InPlace };

struct Step {
    Action action;
    // BlockSizeAndSampleRate also uses this, as the block size it sends.
    VstInt32 frames = 0;  // Float, Double
    Layout layout = Layout::Separate;
    float value = 0.0f;  // SampleRate, BlockSizeAndSampleRate, Parameter
    VstInt32 index = 0;  // Parameter
};

// Applies each step to the plug-in and mirrors it in the reference kernel's settings. Both carry
// their state from block to block, so steps must run in script order, and one divergence can spoil
// the blocks after it.
class Runner {
public:
    explicit Runner(unsigned seed) {
        std::srand(seed);
        plugin = std::make_unique<PluginInstance>(testLibrary());
        // Creating the plug-in may have drawn from the generator, so it is restarted to let
        // reset() draw the same noise seeds.
        std::srand(seed);
        reference.reset();
        settings.values = defaultParameterValues();
        settings.sampleRate = 44100.0f;
    }

    void run(const Step& step, int stepIndex) {
        switch (step.action) {
        case Action::Float: block<float>(step, stepIndex); break;
        case Action::Double: block<double>(step, stepIndex); break;
        case Action::SampleRate:
            plugin->dispatch(vst::effSetSampleRate, 0, 0, nullptr, step.value);
            settings.sampleRate = step.value;
            break;
        // The block size goes to the plug-in alone; the reference takes just the rate, so the
        // announced size must not alter the output.
        case Action::BlockSizeAndSampleRate:
            plugin->dispatch(vst::effSetBlockSizeAndSampleRate, 0, step.frames, nullptr,
                             step.value);
            settings.sampleRate = step.value;
            break;
        // Suspend and resume have no counterpart in the reference, so the plug-in must come
        // through them with its sound and noise sequence unchanged.
        case Action::Suspend: plugin->dispatch(vst::effMainsChanged, 0, 0); break;
        case Action::Resume: plugin->dispatch(vst::effMainsChanged, 0, 1); break;
        case Action::Parameter:
            plugin->effect().setParameter(&plugin->effect(), step.index, step.value);
            settings.values[static_cast<std::size_t>(step.index)] = step.value;
            break;
        case Action::Chunk: {
            ParameterValues chunk;
            // Gives each parameter its own value, so a mix-up in order shows: 0.95 yields 0.95,
            // 0.85 and so on down to about 0.05 for the tenth.
            for (std::size_t i = 0; i < kParameterCount; ++i)
                chunk[i] = step.value - 0.1f * static_cast<float>(i);
            // 40 bytes are ten 4-byte floats. The reference takes its values through
            // decodeStateChunk, so both sides start from the same bytes.
            plugin->dispatch(vst::effSetChunk, 0, 40, chunk.data());
            settings.values = decodeStateChunk(chunk.data());
            break;
        }
        }
    }

    std::unique_ptr<PluginInstance> plugin;
    Kernel reference;
    Kernel::Settings settings;
    // Frames processed so far, so the test signal runs on across blocks: after 512 and 300 frames
    // the next block starts at 812.
    std::size_t time = 0;

private:
    template <class Sample>
    void block(const Step& step, int stepIndex) {
        // One canary sample past the block shows nothing is written beyond it.
        const std::size_t n = step.frames > 0 ? static_cast<std::size_t>(step.frames) : 0;
        // -77.5 is exact in float and in double, so its bits compare equal in either precision.
        const Sample canary = static_cast<Sample>(-77.5);
        test::StereoBuffer<Sample> in = test::busyInputWithCanary(time, n, canary);
        std::vector<Sample>&inL = in.left, &inR = in.right;
        std::vector<Sample> expL(n + 1, canary), expR(n + 1, canary);
        // Must run before the plug-in, which overwrites inL and inR when the layout is InPlace.
        reference.process(inL.data(), inR.data(), expL.data(), expR.data(), step.frames, settings);

        std::vector<Sample> outL(n + 1, canary), outR(n + 1, canary);
        Sample* pL = outL.data();
        Sample* pR = outR.data();
        if (step.layout == Layout::InPlace) {
            pL = inL.data();
            pR = inR.data();
        }
        if constexpr (std::is_same_v<Sample, double>)
            plugin->processDoubleReplacing(inL.data(), inR.data(), pL, pR, step.frames);
        else
            plugin->processReplacing(inL.data(), inR.data(), pL, pR, step.frames);

        // Runs to n inclusive, so the canary slot is compared as well. Comparing bits also tells
        // 0.0 from -0.0, which == would not.
        for (std::size_t i = 0; i <= n; ++i) {
            ASSERT_EQ(bitsOf(pL[i]), bitsOf(expL[i])) << "step " << stepIndex << " frame " << i;
            ASSERT_EQ(bitsOf(pR[i]), bitsOf(expR[i])) << "step " << stepIndex << " frame " << i;
        }
        time += n;
    }
};

TEST(VstAudio, BinaryInterfaceOutputEqualsTheKernelBitForBit) {
    using A = Action;
    using L = Layout;
    // The script mixes both precisions on one object, with empty and negative blocks in between.
    // Parameter 9 is set to 1.5, outside 0 to 1, and the reference gets that raw value too, so
    // both must treat it alike.
    const std::vector<Step> script = {
        // Before the host sets a rate the kernel runs at 44100.
        {A::Parameter, 0, L::Separate, 0.85f, 4},
        {A::Parameter, 0, L::Separate, 0.3f, 8},
        {A::Float, 512, L::Separate},
        {A::Double, 300, L::InPlace},
        {A::Float, 0, L::Separate},
        {A::Double, -5, L::Separate},
        {A::Float, 1, L::InPlace},
        {A::SampleRate, 0, L::Separate, 48000.0f},
        {A::Float, 257, L::InPlace},
        {A::Suspend},
        {A::Resume},
        {A::Double, 128, L::Separate},
        {A::Parameter, 0, L::Separate, 0.9f, 0},
        {A::Parameter, 0, L::Separate, 0.15f, 3},
        {A::Parameter, 0, L::Separate, 0.2f, 8},
        {A::Parameter, 0, L::Separate, 1.5f, 9},
        {A::Float, 1000, L::Separate},
        {A::Double, 999, L::InPlace},
        {A::Chunk, 0, L::Separate, 0.95f},
        {A::Double, 64, L::Separate},
        {A::SampleRate, 0, L::Separate, 96000.0f},
        {A::Double, 0, L::Separate},
        {A::Float, 333, L::Separate},
        {A::SampleRate, 0, L::Separate, 22050.0f},
        {A::Float, -1, L::InPlace},
        {A::Double, 2048, L::Separate},
        {A::Float, 700, L::InPlace},
        // Hosts of the older generation set both with one request.
        {A::BlockSizeAndSampleRate, 256, L::Separate, 88200.0f},
        {A::Float, 256, L::Separate},
        {A::Double, 256, L::InPlace},
        {A::BlockSizeAndSampleRate, 64, L::Separate, 32000.0f},
        {A::Float, 64, L::InPlace},
    };
    for (unsigned seed : {1u, 2024u}) {
        // A fresh plug-in, kernel and time for each seed, so the passes share no state.
        Runner runner(seed);
        for (std::size_t i = 0; i < script.size(); ++i) {
            runner.run(script[i], static_cast<int>(i));
            // ASSERT_EQ returns just from block(), so without this check the script would run on
            // after a mismatch.
            if (HasFatalFailure()) return;
        }
    }
}

TEST(VstAudio, SeedsComeFromTheSharedRandomGenerator) {
    // Equal srand seeds give equal noise, so equal output; different seeds
    // give different dither.
    const auto render = [](unsigned seed) {
        // Must come before the plug-in is created, since that is when it draws its noise seeds.
        std::srand(seed);
        PluginInstance plugin(testLibrary());
        std::vector<float> inL(256), inR(256), outL(256), outR(256);
        for (std::size_t i = 0; i < inL.size(); ++i) {
            inL[i] = test::busySignal<float>(i, 0);
            inR[i] = test::busySignal<float>(i, 1);
        }
        plugin.processReplacing(inL.data(), inR.data(), outL.data(), outR.data(), 256);
        // Appends the right channel, so the comparisons below cover both.
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    };
    // Each call seeds again and builds its own plug-in, so the order in which the two arguments
    // are evaluated does not matter.
    EXPECT_EQ(render(7), render(7));
    EXPECT_NE(render(7), render(8));
}

}  // namespace
}  // namespace tandrel::vsthost
