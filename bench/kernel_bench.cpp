// Nanoseconds per stereo frame of the kernel's block routines at 44100 Hz,
// in every encoding this processor runs, beside the plain form.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "BenchNoise.h"
#include "core/PlainStripKernel.h"
#include "core/StripKernel.h"

namespace tandrel {
namespace {

// One fixed set for the plain and the encoded kernels, so their busy figures can be compared
// directly.
ParameterValues busySetting() {
    return {0.62f, 0.41f, 0.57f, 0.66f, 0.48f, 0.55f, 0.43f, 0.52f, 0.3f, 0.5f};
}

enum class Signal { Noise, Silence, FloatDenormals, DecayingTail };

// Settings that stay, or the high split sweeping 0.2..0.8 in 4096 steps, one
// step a block, so each block designs anew.
enum class Motion { Still, HighSplitSweeping };

// The kernel is made with kernelArguments (its encoding, if it has one).
template <class Kernel, class Sample, class... KernelArguments>
void kernelBlocks(benchmark::State& state, ParameterValues values, Signal signal, Motion motion,
                  KernelArguments... kernelArguments) {
    const auto blockSize = static_cast<std::size_t>(state.range(0));
    // Bounds the block size: a block longer than this would run past the buffers in its first
    // call. The registered sizes are powers of two up to 4096, so they divide it evenly.
    constexpr std::size_t kFrames = 16384;
    std::vector<Sample> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    BenchNoise noise;
    for (std::size_t i = 0; i < kFrames; ++i) {
        // Drawn for every frame even when the signal replaces it, because the denormal case below
        // takes its value from the advanced generator.
        noise.next(inL[i], inR[i]);
        if (signal == Signal::Silence) inL[i] = inR[i] = 0;
        // At most 999 * 2^-140, which is below 2^-130 and so under the smallest normal float,
        // 2^-126. As a double the same value would be normal, so the case only means something for
        // float samples.
        if (signal == Signal::FloatDenormals)
            inL[i] = inR[i] =
                static_cast<Sample>(std::ldexp(static_cast<double>(noise.word() % 1000), -140));
        if (signal == Signal::DecayingTail) {  // a loud start fading through every level
            // Falls by a factor e every 300 frames: about 4.5e-5 at frame 3000 and near 2e-24 at
            // the end of the buffer. The loud start returns when the position wraps.
            const double fade = std::exp(-static_cast<double>(i) / 300.0);
            inL[i] = static_cast<Sample>(inL[i] * fade);
            inR[i] = static_cast<Sample>(inR[i] * fade);
        }
    }
    // With no arguments this is still an object, not a function declaration: an empty pack
    // expansion value-initializes it. The plain kernel is built this way.
    Kernel kernel(kernelArguments...);
    kernel.reset();
    BlockSettings<VstRules> settings{values, 44100.0f};
    std::size_t pos = 0, step = 0;
    for (auto _ : state) {
        // Step 0 gives 0.2 and step 2048 gives 0.5; after step 4095, just under 0.8, it jumps back
        // to 0.2. The remainder is taken on the integer, so the float stays exact however long the
        // run lasts.
        if (motion == Motion::HighSplitSweeping)
            settings.values[kHighF] = 0.2f + 0.6f * static_cast<float>(step++ % 4096) / 4096.0f;
        kernel.process(inL.data() + pos, inR.data() + pos, outL.data() + pos, outR.data() + pos,
                       static_cast<std::int32_t>(blockSize), settings);
        benchmark::DoNotOptimize(outL[pos]);
        pos += blockSize;
        // With blocks of 4096 the positions are 0, 4096, 8192 and 12288, then 0 again. The kernel
        // is not reset here, so its state runs on.
        if (pos + blockSize > kFrames) pos = 0;
    }
    // Seconds per frame, shown with its SI prefix (n for nanoseconds).
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(blockSize),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Registers one encoding at default and at busy settings. The sample type and the setting become
// part of the name, so a benchmark filter can pick them out.
template <class Sample>
void registerKernel(const std::string& name, Encoding encoding) {
    const std::string sample = std::is_same_v<Sample, float> ? "float" : "double";
    // The encoding is captured by value because the lambda runs from main's run call, long after
    // this function has returned.
    benchmark::RegisterBenchmark((name + "_" + sample + "_defaults").c_str(),
                                 [encoding](benchmark::State& s) {
                                     kernelBlocks<StripKernel<VstRules>, Sample>(
                                         s, defaultParameterValues(), Signal::Noise, Motion::Still,
                                         encoding);
                                 })
        ->Arg(1)
        ->Arg(32)
        ->Arg(512)
        ->Arg(4096);
    // Adds a block of 8 frames to the sizes used for the defaults, which shows more closely how
    // the cost per call fades as blocks grow.
    benchmark::RegisterBenchmark((name + "_" + sample + "_busy").c_str(),
                                 [encoding](benchmark::State& s) {
                                     kernelBlocks<StripKernel<VstRules>, Sample>(
                                         s, busySetting(), Signal::Noise, Motion::Still, encoding);
                                 })
        ->Arg(1)
        ->Arg(8)
        ->Arg(32)
        ->Arg(512)
        ->Arg(4096);
}

// Mirrors registerKernel in names, settings and block sizes, so each plain result has a
// counterpart for every encoding; keep the two in step.
template <class Sample>
void registerPlainKernel() {
    const std::string sample = std::is_same_v<Sample, float> ? "float" : "double";
    benchmark::RegisterBenchmark(("PlainStripKernel_" + sample + "_defaults").c_str(),
                                 [](benchmark::State& s) {
                                     kernelBlocks<PlainStripKernel<VstRules>, Sample>(
                                         s, defaultParameterValues(), Signal::Noise, Motion::Still);
                                 })
        ->Arg(1)
        ->Arg(32)
        ->Arg(512)
        ->Arg(4096);
    benchmark::RegisterBenchmark(("PlainStripKernel_" + sample + "_busy").c_str(),
                                 [](benchmark::State& s) {
                                     kernelBlocks<PlainStripKernel<VstRules>, Sample>(
                                         s, busySetting(), Signal::Noise, Motion::Still);
                                 })
        ->Arg(1)
        ->Arg(8)
        ->Arg(32)
        ->Arg(512)
        ->Arg(4096);
}

// Blocks of 32 frames spread each new design over few frames, so its cost stands out against the
// 32-frame busy case, which uses the same signal and starting values.
void registerMovingParameter(const std::string& name, Encoding encoding) {
    benchmark::RegisterBenchmark((name + "_float_moving_parameter").c_str(),
                                 [encoding](benchmark::State& s) {
                                     kernelBlocks<StripKernel<VstRules>, float>(
                                         s, busySetting(), Signal::Noise, Motion::HighSplitSweeping,
                                         encoding);
                                 })
        ->Arg(32);
    benchmark::RegisterBenchmark((name + "_double_moving_parameter").c_str(),
                                 [encoding](benchmark::State& s) {
                                     kernelBlocks<StripKernel<VstRules>, double>(
                                         s, busySetting(), Signal::Noise, Motion::HighSplitSweeping,
                                         encoding);
                                 })
        ->Arg(32);
}

// Quiet inputs cost no more than noise: the guard turns them into small normal numbers.
void registerQuietInputs(const std::string& name, Encoding encoding) {
    const struct {
        const char* what;
        Signal signal;
    } inputs[] = {{"silence", Signal::Silence},
                  {"denormals", Signal::FloatDenormals},
                  {"tail", Signal::DecayingTail}};
    // The signal is copied into the capture, since input refers to a local array that is gone when
    // the benchmark runs. The name is built at once, so it needs no such care.
    for (const auto& input : inputs)
        benchmark::RegisterBenchmark((name + "_float_busy_" + input.what).c_str(),
                                     [encoding, signal = input.signal](benchmark::State& s) {
                                         kernelBlocks<StripKernel<VstRules>, float>(
                                             s, busySetting(), signal, Motion::Still, encoding);
                                     })
            ->Arg(512);
}

}  // namespace
}  // namespace tandrel

// Registers by hand because the set of encodings is known only at run time; this must be done
// before the run call, which picks from what is registered.
int main(int argc, char** argv) {
    using namespace tandrel;
    registerPlainKernel<float>();
    registerPlainKernel<double>();
    for (const Encoding e : supportedEncodings()) {
        const std::string name = std::string("StripKernel") + encodingName(e);
        registerKernel<float>(name, e);
        registerKernel<double>(name, e);
        registerQuietInputs(name, e);
        registerMovingParameter(name, e);
    }
    // Takes the library's own flags out of argv, so whatever is left for the next check is unknown
    // and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
