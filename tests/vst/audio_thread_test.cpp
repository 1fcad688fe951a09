// The audio path neither allocates nor locks: every processing call of the
// kernel and of the VST plug-in, through its binary interface, runs under a
// watch that counts heap allocations and mutex locks on the calling thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "AudioThreadHooks.h"
#include "TestPlugin.h"
#include "core/StripKernel.h"

namespace tandrel::vsthost {
namespace {

using test::AudioThreadWatch;

const VstInt32 kBlockSizes[] = {1, 7, 32, 128, 129, 512, 4096, 0, -3};

// The watch itself must see what it is meant to catch.
TEST(AudioThread, WatchSeesAllocationsAndLocks) {
    std::mutex m;
    AudioThreadWatch watch;
    void* volatile p = std::malloc(16);
    std::free(p);
    { std::lock_guard<std::mutex> lock(m); }
    const test::AudioThreadCounts seen = watch.counts();
    EXPECT_EQ(seen.allocations, 1);
    EXPECT_EQ(seen.locks, 1);
}

TEST(AudioThread, KernelBlocksAllocateNothing) {
    StripKernel<VstRules> kernel;
    kernel.reset();
    std::vector<float> f(4096, 0.3f), fo(4096);
    std::vector<double> d(4096, -0.4), dout(4096);
    BlockSettings<VstRules> settings{defaultParameterValues(), 44100.0f};
    AudioThreadWatch watch;
    for (VstInt32 n : kBlockSizes) {
        settings.values[kThresh] = 0.2f + 0.01f * static_cast<float>(n & 15);  // a new design
        kernel.process(f.data(), f.data(), fo.data(), fo.data(), n, settings);
        kernel.process(d.data(), d.data(), dout.data(), dout.data(), n, settings);
    }
    const test::AudioThreadCounts seen = watch.counts();
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

TEST(AudioThread, PluginProcessingAllocatesNothing) {
    std::optional<PluginInstance> created;
    {
        AudioThreadWatch construction;  // the plug-in's own allocations reach the watch
        created.emplace(testLibrary());
        EXPECT_GT(construction.counts().allocations, 0);
    }
    PluginInstance& plugin = *created;
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch(vst::effMainsChanged, 0, 1);
    std::vector<float> l(4096, 0.5f), r(4096, -0.5f), ol(4096), orr(4096);
    std::vector<double> dl(4096, 0.25), dr(4096, -0.25), odl(4096), odr(4096);
    AudioThreadWatch watch;
    for (VstInt32 n : kBlockSizes) {
        plugin.effect().setParameter(&plugin.effect(), kThresh,
                                     0.1f + 0.001f * static_cast<float>(n & 31));
        plugin.processReplacing(l.data(), r.data(), ol.data(), orr.data(), n);
        plugin.processDoubleReplacing(dl.data(), dr.data(), odl.data(), odr.data(), n);
    }
    const test::AudioThreadCounts seen = watch.counts();
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

}  // namespace
}  // namespace tandrel::vsthost
