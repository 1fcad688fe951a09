// Controller and state calls from a host thread while the audio thread
// processes blocks with automation points. Built with ThreadSanitizer (the
// tsan preset), any state the two touch without synchronisation is reported;
// in every build each call's answer must be whole.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "TestModule.h"
#include "vst3/sdk/Vst3Strings.h"

namespace tandrel::vst3host {
namespace {

const float kSetA[10] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.25f};

TEST(Vst3Threads, HostCallsDuringProcessing) {
    Vst3Instance plugin(testModule());
    plugin.start(44100.0, kSample32);
    std::vector<std::uint8_t> chunk(40);
    std::memcpy(chunk.data(), kSetA, 40);
    std::atomic<bool> done{false};
    std::atomic<long> wrongAnswers{0};
    std::thread host([&] {
        for (long i = 0; !done.load(); ++i) {
            MemoryStream in(chunk);
            if (plugin.component().setState(&in) != kResultOk) ++wrongAnswers;
            MemoryStream out;
            if (plugin.component().getState(&out) != kResultOk || out.bytes.size() != 40)
                ++wrongAnswers;
            MemoryStream view(chunk);
            if (plugin.controller().setComponentState(&view) != kResultOk) ++wrongAnswers;
            plugin.controller().setParamNormalized(static_cast<ParamID>(i % 10), 0.5);
            // A host that sets up again without deactivating first.
            ProcessSetup setup{kRealtime, kSample32, 512, i % 2 == 0 ? 48000.0 : 44100.0};
            if (plugin.processor().setupProcessing(setup) != kResultOk) ++wrongAnswers;
            String128 text;
            if (plugin.controller().getParamStringByValue(
                    3, plugin.controller().getParamNormalized(3), text) != kResultOk)
                ++wrongAnswers;
        }
    });
    std::vector<float> l(512, 0.3f), r(512, -0.3f), ol(512), orr(512);
    ParameterChanges points;
    points.add(2, 0, 0.7);
    points.add(9, 100, 0.2);
    for (int block = 0; block < 2000; ++block)
        plugin.process(l.data(), r.data(), ol.data(), orr.data(), 512, &points);
    done = true;
    host.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
}

}  // namespace
}  // namespace tandrel::vst3host
