// Nanoseconds per stereo frame of the kernel's block routines at 44100 Hz.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchNoise.h"
#include "PlainStripKernel.h"
#include "core/StripKernel.h"

namespace tandrel {
namespace {

ParameterValues busySetting() {
    return {0.62f, 0.41f, 0.57f, 0.66f, 0.48f, 0.55f, 0.43f, 0.52f, 0.3f, 0.5f};
}

enum class Signal { Noise, Silence, FloatDenormals, DecayingTail };

template <template <class> class Kernel, class Sample>
void kernelBlocks(benchmark::State& state, ParameterValues values, bool avx2 = kernelUsesAvx2,
                  Signal signal = Signal::Noise) {
    const bool saved = kernelUsesAvx2;
    kernelUsesAvx2 = avx2;
    const auto blockSize = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t kFrames = 16384;
    std::vector<Sample> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    BenchNoise noise;
    for (std::size_t i = 0; i < kFrames; ++i) {
        noise.next(inL[i], inR[i]);
        if (signal == Signal::Silence) inL[i] = inR[i] = 0;
        if (signal == Signal::FloatDenormals)
            inL[i] = inR[i] =
                static_cast<Sample>(std::ldexp(static_cast<double>(noise.word() % 1000), -140));
        if (signal == Signal::DecayingTail) {  // a loud start fading through every level
            const double fade = std::exp(-static_cast<double>(i) / 300.0);
            inL[i] = static_cast<Sample>(inL[i] * fade);
            inR[i] = static_cast<Sample>(inR[i] * fade);
        }
    }
    Kernel<VstRules> kernel;
    kernel.reset();
    const BlockSettings<VstRules> settings{values, 44100.0f};
    std::size_t pos = 0;
    for (auto _ : state) {
        kernel.process(inL.data() + pos, inR.data() + pos, outL.data() + pos, outR.data() + pos,
                       static_cast<std::int32_t>(blockSize), settings);
        benchmark::DoNotOptimize(outL[pos]);
        pos += blockSize;
        if (pos + blockSize > kFrames) pos = 0;
    }
    kernelUsesAvx2 = saved;
    // Seconds per frame, shown with its SI prefix (n for nanoseconds).
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(blockSize),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The optimised kernel and its plain form, in the same run.
#define TANDREL_KERNEL_BENCH(kernel, sample)                                              \
    void kernel##_##sample##_defaults(benchmark::State& s) {                             \
        kernelBlocks<kernel, sample>(s, defaultParameterValues());                       \
    }                                                                                    \
    void kernel##_##sample##_busy(benchmark::State& s) {                                 \
        kernelBlocks<kernel, sample>(s, busySetting());                                  \
    }                                                                                    \
    BENCHMARK(kernel##_##sample##_defaults)->Arg(1)->Arg(32)->Arg(512)->Arg(4096);       \
    BENCHMARK(kernel##_##sample##_busy)->Arg(1)->Arg(8)->Arg(32)->Arg(512)->Arg(4096);

TANDREL_KERNEL_BENCH(PlainStripKernel, float)
TANDREL_KERNEL_BENCH(PlainStripKernel, double)
TANDREL_KERNEL_BENCH(StripKernel, float)
TANDREL_KERNEL_BENCH(StripKernel, double)

// The SSE2 encoding on its own, where the processor would choose AVX2.
void StripKernelSse2_float_busy(benchmark::State& s) {
    kernelBlocks<StripKernel, float>(s, busySetting(), false);
}
void StripKernelSse2_double_busy(benchmark::State& s) {
    kernelBlocks<StripKernel, double>(s, busySetting(), false);
}
BENCHMARK(StripKernelSse2_float_busy)->Arg(1)->Arg(32)->Arg(512)->Arg(4096);

// Quiet inputs cost no more than noise: the guard turns them into small normal numbers.
void StripKernel_float_busy_silence(benchmark::State& s) {
    kernelBlocks<StripKernel, float>(s, busySetting(), kernelUsesAvx2, Signal::Silence);
}
void StripKernel_float_busy_denormals(benchmark::State& s) {
    kernelBlocks<StripKernel, float>(s, busySetting(), kernelUsesAvx2, Signal::FloatDenormals);
}
void StripKernel_float_busy_tail(benchmark::State& s) {
    kernelBlocks<StripKernel, float>(s, busySetting(), kernelUsesAvx2, Signal::DecayingTail);
}
BENCHMARK(StripKernel_float_busy_silence)->Arg(512);
BENCHMARK(StripKernel_float_busy_denormals)->Arg(512);
BENCHMARK(StripKernel_float_busy_tail)->Arg(512);
BENCHMARK(StripKernelSse2_double_busy)->Arg(32)->Arg(512)->Arg(4096);

}  // namespace
}  // namespace tandrel

BENCHMARK_MAIN();
