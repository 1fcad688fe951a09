// Nanoseconds per stereo frame of whole plug-ins, driven through the same VST
// test host on the same noise: Tandrel's single-precision path beside a
// one-band stereo compressor from Debian, at its defaults.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "BenchNoise.h"
#include "VstTestHost.h"

namespace tandrel::vsthost {
namespace {

constexpr VstInt32 kBlock = 512;

void pluginBlocks(benchmark::State& state, const char* path,
                  const std::vector<float>& parameters = {}) {
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("plug-in not installed");
        return;
    }
    PluginLibrary library(path);
    PluginInstance plugin(library);
    plugin.dispatch(vst::effOpen);
    plugin.dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    plugin.dispatch(vst::effSetBlockSize, 0, kBlock);
    for (std::size_t i = 0; i < parameters.size(); ++i)
        plugin.effect().setParameter(&plugin.effect(), static_cast<VstInt32>(i), parameters[i]);
    plugin.dispatch(vst::effMainsChanged, 0, 1);

    constexpr std::size_t kFrames = 16384;
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    BenchNoise noise;
    for (std::size_t i = 0; i < kFrames; ++i) noise.next(inL[i], inR[i]);
    std::size_t pos = 0;
    for (auto _ : state) {
        plugin.processReplacing(inL.data() + pos, inR.data() + pos, outL.data() + pos,
                                outR.data() + pos, kBlock);
        benchmark::DoNotOptimize(outL[pos]);
        pos = (pos + kBlock) % kFrames;
    }
    plugin.dispatch(vst::effMainsChanged, 0, 0);
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void tandrel(benchmark::State& s) { pluginBlocks(s, TANDREL_VST_PLUGIN); }
// All bands off 0.5 and Thresh 0.3, so every stage works.
void tandrelBusy(benchmark::State& s) {
    pluginBlocks(s, TANDREL_VST_PLUGIN,
                 {0.62f, 0.41f, 0.57f, 0.66f, 0.48f, 0.55f, 0.43f, 0.52f, 0.3f, 0.5f});
}
void peerCompressor(benchmark::State& s) { pluginBlocks(s, TANDREL_PEER_PLUGIN); }
BENCHMARK(tandrel);
BENCHMARK(tandrelBusy);
BENCHMARK(peerCompressor);

}  // namespace
}  // namespace tandrel::vsthost

BENCHMARK_MAIN();
