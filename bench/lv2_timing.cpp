// Nanoseconds per stereo frame of the LV2 plug-in through our lilv host
// beside the VST 2.4 plug-in through our VST host, in blocks of 512 frames
// at 48 kHz, the two timed in turn, the best of several runs each:
//   as lv2bench runs a plug-in: the controls at their defaults, both inputs
//     on one silent buffer, both outputs on one other buffer;
//   on noise at the busy setting, each channel on its own buffers.
//   tandrel-lv2-timing URI VST_PLUGIN   (the LV2 plug-in found on LV2_PATH)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchNoise.h"
#include "LilvHost.h"
#include "VstTestHost.h"
#include "lv2/Ports.h"

namespace tandrel {
namespace {

constexpr std::uint32_t kBlock = 512;
constexpr std::size_t kFrames = 16384;
constexpr int kBlocks = 4000;
constexpr int kRuns = 15;

struct Scene {
    bool busy;
    ParameterValues values = defaultParameterValues();
    std::vector<float> inL, inR, outL, outR;

    explicit Scene(bool busy)
        : busy(busy), inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames) {
        if (!busy) return;
        values = {0.62f, 0.41f, 0.57f, 0.66f, 0.48f, 0.55f, 0.43f, 0.52f, 0.3f, 0.5f};
        BenchNoise noise;
        for (std::size_t i = 0; i < kFrames; ++i) noise.next(inL[i], inR[i]);
    }
    // The four channel pointers of the block at pos.
    std::array<float*, 4> channels(std::size_t pos) {
        if (!busy) return {inL.data(), inL.data(), outL.data(), outL.data()};
        return {inL.data() + pos, inR.data() + pos, outL.data() + pos, outR.data() + pos};
    }
};

template <class Block>
double nanosecondsPerFrame(Scene& scene, Block&& block) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t pos = 0;
    for (int b = 0; b < kBlocks; ++b) {
        block(scene.channels(scene.busy ? pos : 0));
        pos = (pos + kBlock) % kFrames;
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(kBlocks) * kBlock);
}

void timeScene(const lv2host::PluginWorld& world, const vsthost::PluginLibrary& library,
               bool busy) {
    Scene lv2Scene(busy), vstScene(busy);
    lv2host::Instance lv2(world, 48000.0);
    for (std::size_t i = 0; i < kParameterCount; ++i)
        lv2.connect(lv2::kFirstControlPort + static_cast<std::uint32_t>(i), &lv2Scene.values[i]);
    lv2.activate();
    vsthost::PluginInstance vst(library);
    vst.dispatch(vst::effOpen);
    vst.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    vst.dispatch(vst::effSetBlockSize, 0, kBlock);
    for (std::size_t i = 0; i < kParameterCount; ++i)
        vst.effect().setParameter(&vst.effect(), static_cast<vst::VstInt32>(i), vstScene.values[i]);
    vst.dispatch(vst::effMainsChanged, 0, 1);

    double bestLv2 = 1e30, bestVst = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        bestLv2 = std::min(bestLv2, nanosecondsPerFrame(lv2Scene, [&](std::array<float*, 4> c) {
                               lv2.connect(lv2::kInputLeft, c[0]);
                               lv2.connect(lv2::kInputRight, c[1]);
                               lv2.connect(lv2::kOutputLeft, c[2]);
                               lv2.connect(lv2::kOutputRight, c[3]);
                               lv2.run(kBlock);
                           }));
        bestVst = std::min(bestVst, nanosecondsPerFrame(vstScene, [&](std::array<float*, 4> c) {
                               vst.processReplacing(c[0], c[1], c[2], c[3], kBlock);
                           }));
    }
    vst.dispatch(vst::effMainsChanged, 0, 0);
    std::printf("%-32s LV2 %.2f ns per frame, VST 2.4 %.2f (LV2 %+.1f %%)\n",
                busy ? "noise at the busy setting:" : "as lv2bench runs it:", bestLv2, bestVst,
                100.0 * (bestLv2 / bestVst - 1.0));
}

}  // namespace
}  // namespace tandrel

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tandrel-lv2-timing URI VST_PLUGIN\n");
        return 2;
    }
    try {
        const tandrel::lv2host::PluginWorld world(argv[1]);
        const tandrel::vsthost::PluginLibrary library(argv[2]);
        tandrel::timeScene(world, library, false);
        tandrel::timeScene(world, library, true);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tandrel-lv2-timing: %s\n", e.what());
        return 1;
    }
    return 0;
}
