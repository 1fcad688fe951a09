// The CLAP plug-in's audio-thread calls neither allocate nor lock, with and
// without events, on both sample sizes, and while the main thread loads
// state: every call runs under a watch that counts heap allocations and
// mutex locks on the calling thread. A load reaches the audio thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "AudioThreadHooks.h"
#include "TestClap.h"
#include "params/StateChunk.h"

namespace tandrel::claphost {
namespace {

using test::AudioThreadWatch;

TEST(ClapAudioThread, AudioCallsAllocateNothingAndTakeNoLock) {
    TestInstance plugin;
    plugin->run(48000.0);
    std::vector<float> l(4096, 0.5f), r(4096, -0.5f), ol(4096), orr(4096);
    std::vector<double> dl(4096, 0.25), dr(4096, -0.25), odl(4096), odr(4096);
    // The host's lists are filled before the watch starts, as a host does.
    EventList none;
    EventList changes;
    for (clap_id id = 0; id < kParameterCount; ++id) {
        changes.addValue(id, 0, 0.3);
        changes.addValue(id, 1, 0.4 + 0.01 * id);
        changes.addValue(id, 2000, 0.6);
        changes.addValue(id, 2000, 0.6, 0xB33F);
    }
    AudioThreadWatch watch;
    for (std::uint32_t n : {1u, 7u, 128u, 4096u, 0u}) {
        plugin->process(l.data(), r.data(), ol.data(), orr.data(), n, &none);
        plugin->process(l.data(), r.data(), ol.data(), orr.data(), n, &changes);
        plugin->process(dl.data(), dr.data(), odl.data(), odr.data(), n, &changes);
        plugin->process(dl.data(), dr.data(), dl.data(), dr.data(), n, &none);
    }
    plugin->plugin().reset(&plugin->plugin());
    plugin->params().flush(&plugin->plugin(), changes.input(), changes.output());
    plugin->stopProcessing();
    plugin->startProcessing();
    const test::AudioThreadCounts seen = watch.counts();
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

// The main thread loads a state while the audio thread processes; the audio
// thread takes no lock, and its blocks come to run with the loaded values.
TEST(ClapAudioThread, LoadWhileProcessingReachesTheAudioThread) {
    TestInstance plugin;
    plugin->run(44100.0);
    ParameterValues loaded = defaultParameterValues();
    loaded[kFader] = 0.0f;  // silence
    const StateChunk chunk = encodeStateChunk(loaded);
    std::atomic<bool> stop{false};
    std::atomic<bool> silent{false};
    test::AudioThreadCounts seen;
    std::thread audio([&] {
        std::vector<float> l(256, 0.5f), r(256, -0.5f), ol(256), orr(256);
        AudioThreadWatch watch;
        while (!stop.load()) {
            plugin->process(l.data(), r.data(), ol.data(), orr.data(), 256);
            bool quiet = true;
            for (std::size_t i = 128; i < 256; ++i) quiet = quiet && std::fabs(ol[i]) < 1e-3f;
            if (quiet) silent.store(true);
        }
        seen = watch.counts();
    });
    ASSERT_TRUE(plugin->load(std::vector<std::uint8_t>(chunk.begin(), chunk.end())));
    for (int wait = 0; wait < 2000 && !silent.load(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    audio.join();
    EXPECT_TRUE(silent.load()) << "the loaded fader never reached the audio thread";
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

}  // namespace
}  // namespace tandrel::claphost
