// The LV2 plug-in's run neither allocates nor locks, on blocks of every
// size, in place and separate: every call runs under a watch that counts
// heap allocations and mutex locks on the calling thread.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "AudioThreadHooks.h"
#include "LilvHost.h"
#include "lv2/Ports.h"
#include "params/PluginIdentity.h"

namespace tandrel::lv2host {
namespace {

using test::AudioThreadWatch;

TEST(Lv2AudioThread, RunAllocatesNothingAndTakesNoLock) {
    const PluginWorld world(kLv2Uri);
    std::optional<Instance> created;
    {
        AudioThreadWatch instantiation;  // the plug-in's own allocation reaches the watch
        created.emplace(world, 48000.0);
        EXPECT_GT(instantiation.counts().allocations, 0);
    }
    Instance& plugin = *created;
    std::array<float, kParameterCount> controls = defaultParameterValues();
    for (std::size_t i = 0; i < kParameterCount; ++i)
        plugin.connect(lv2::kFirstControlPort + static_cast<std::uint32_t>(i), &controls[i]);
    std::vector<float> l(4096, 0.5f), r(4096, -0.5f), ol(4096), orr(4096);
    plugin.activate();
    AudioThreadWatch watch;
    for (std::uint32_t n : {1u, 7u, 128u, 4096u, 0u}) {
        plugin.connect(lv2::kInputLeft, l.data());
        plugin.connect(lv2::kInputRight, r.data());
        plugin.connect(lv2::kOutputLeft, ol.data());
        plugin.connect(lv2::kOutputRight, orr.data());
        plugin.run(n);
        controls[kThresh] = 0.3f + 0.0001f * static_cast<float>(n);
        plugin.connect(lv2::kOutputLeft, l.data());
        plugin.connect(lv2::kOutputRight, r.data());
        plugin.run(n);
    }
    const test::AudioThreadCounts seen = watch.counts();
    EXPECT_EQ(seen.allocations, 0);
    EXPECT_EQ(seen.locks, 0);
}

}  // namespace
}  // namespace tandrel::lv2host
