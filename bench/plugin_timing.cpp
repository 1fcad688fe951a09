// Nanoseconds per stereo frame of a plug-in library, driven through our VST
// test host in blocks of 512 frames on noise at the busy setting, on the
// single- and the double-precision path: the best of several timed runs.
// Built in every build, so the Windows DLLs are timed too, under wine.
//   tandrel-plugin-timing PLUGIN

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "BenchNoise.h"
#include "VstTestHost.h"

namespace tandrel::vsthost {
namespace {

template <class Sample>
double bestNanosecondsPerFrame(const char* path) {
    constexpr VstInt32 kBlock = 512;
    constexpr std::size_t kFrames = 16384;
    PluginLibrary library(path);
    PluginInstance plugin(library);
    plugin.dispatch(vst::effOpen);
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(vst::effSetBlockSize, 0, kBlock);
    const float busy[] = {0.62f, 0.41f, 0.57f, 0.66f, 0.48f, 0.55f, 0.43f, 0.52f, 0.3f, 0.5f};
    for (VstInt32 i = 0; i < 10; ++i) plugin.effect().setParameter(&plugin.effect(), i, busy[i]);
    plugin.dispatch(vst::effMainsChanged, 0, 1);

    std::vector<Sample> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    BenchNoise noise;
    for (std::size_t i = 0; i < kFrames; ++i) noise.next(inL[i], inR[i]);
    double best = 1e30;
    for (int run = 0; run < 15; ++run) {
        constexpr int kBlocks = 4000;
        const auto start = std::chrono::steady_clock::now();
        std::size_t pos = 0;
        for (int b = 0; b < kBlocks; ++b) {
            if constexpr (std::is_same_v<Sample, float>)
                plugin.processReplacing(inL.data() + pos, inR.data() + pos, outL.data() + pos,
                                        outR.data() + pos, kBlock);
            else
                plugin.processDoubleReplacing(inL.data() + pos, inR.data() + pos, outL.data() + pos,
                                              outR.data() + pos, kBlock);
            pos = (pos + kBlock) % kFrames;
        }
        const std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / (static_cast<double>(kBlocks) * kBlock));
    }
    plugin.dispatch(vst::effMainsChanged, 0, 0);
    return best;
}

}  // namespace
}  // namespace tandrel::vsthost

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tandrel-plugin-timing PLUGIN\n");
        return 2;
    }
    using tandrel::vsthost::bestNanosecondsPerFrame;
    const double single = bestNanosecondsPerFrame<float>(argv[1]);
    const double twice = bestNanosecondsPerFrame<double>(argv[1]);
    std::printf("%.2f ns per frame, double path %.2f (%.2f times)\n", single, twice,
                twice / single);
    return 0;
}
