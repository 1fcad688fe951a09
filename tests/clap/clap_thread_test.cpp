// Parameter and state calls on the main thread while the audio thread
// processes with events, as hosts make them: no call fails, and every value
// the main thread reads is one that some call set. Run under
// ThreadSanitizer, it shows the two sides share no unsynchronised memory.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestClap.h"
#include "params/StateChunk.h"

namespace tandrel::claphost {
namespace {

TEST(ClapThreads, MainThreadCallsWhileProcessing) {
    TestInstance plugin;
    plugin->run(48000.0);
    EventList changes;
    for (clap_id id = 0; id < kParameterCount; ++id) changes.addValue(id, 3, 0.25);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<double> l(512, 0.1), r(512, -0.1);
        bool withEvents = false;
        while (!stop.load()) {
            plugin->process(l.data(), r.data(), l.data(), r.data(), 512,
                            withEvents ? &changes : nullptr);
            withEvents = !withEvents;
            blocks.fetch_add(1);
        }
    });
    ParameterValues loaded = defaultParameterValues();
    for (float& v : loaded) v = 0.75f;
    const StateChunk chunk = encodeStateChunk(loaded);
    const std::vector<std::uint8_t> bytes(chunk.begin(), chunk.end());
    // Until both sides have run a while at the same time.
    for (int round = 0; round < 300 || blocks.load() < 300; ++round) {
        ASSERT_TRUE(plugin->load(bytes, {7}));
        const std::vector<std::uint8_t> saved = plugin->save({5});
        ASSERT_EQ(saved.size(), kStateChunkSize);
        for (clap_id id = 0; id < kParameterCount; ++id) {
            const double v = plugin->value(id);
            EXPECT_TRUE(v == 0.75 || v == 0.25) << v;
            char text[16];
            ASSERT_TRUE(
                plugin->params().value_to_text(&plugin->plugin(), id, v, text, sizeof text));
        }
    }
    stop.store(true);
    audio.join();
}

}  // namespace
}  // namespace tandrel::claphost
