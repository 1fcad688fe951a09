// The VST3 plug-in's process() neither allocates nor locks, with and without
// automation points, on both sample sizes: every call runs under a watch that
// counts heap allocations and mutex locks on the calling thread.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AudioThreadHooks.h"
#include "TestModule.h"

namespace tandrel::vst3host {
namespace {

using test::AudioThreadWatch;

TEST(Vst3AudioThread, ProcessAllocatesNothingAndTakesNoLock) {
    std::optional<Vst3Instance> created;
    {
        AudioThreadWatch construction;  // the plug-in's own allocations reach the watch
        created.emplace(testModule());
        EXPECT_GT(construction.counts().allocations, 0);
    }
    Vst3Instance& plugin = *created;
    plugin.start(48000.0, kSample32);
    std::vector<float> l(4096, 0.5f), r(4096, -0.5f), ol(4096), orr(4096);
    std::vector<double> dl(4096, 0.25), dr(4096, -0.25), odl(4096), odr(4096);
    // The host's queues are filled before the watch starts, as a host does.
    ParameterChanges none;
    ParameterChanges points;
    for (ParamID id = 0; id < 10; ++id) {
        points.add(id, 0, 0.3);
        points.add(id, 1, 0.4 + 0.01 * id);
        points.add(id, 2000, 0.6);
    }
    // A block without its right input channel, silenced.
    float* inputs[] = {l.data(), nullptr};
    float* outputs[] = {ol.data(), orr.data()};
    AudioBusBuffers input{2, 0, {inputs}}, output{2, 0, {outputs}};
    ProcessData unprocessable{};
    unprocessable.symbolicSampleSize = kSample32;
    unprocessable.numInputs = unprocessable.numOutputs = 1;
    unprocessable.inputs = &input;
    unprocessable.outputs = &output;
    unprocessable.inputParameterChanges = &points;
    AudioThreadWatch watch;
    for (int32 n : {1, 7, 128, 4096, 0}) {
        plugin.process(l.data(), r.data(), ol.data(), orr.data(), n, &none);
        plugin.process(l.data(), r.data(), ol.data(), orr.data(), n, &points);
        plugin.process(dl.data(), dr.data(), odl.data(), odr.data(), n, &points);
        plugin.process(dl.data(), dr.data(), odl.data(), odr.data(), n, nullptr);
        unprocessable.numSamples = n;
        plugin.processor().process(unprocessable);
    }
    const test::AudioThreadCounts seen = watch.counts();
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

}  // namespace
}  // namespace tandrel::vst3host
