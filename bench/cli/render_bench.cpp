// The renderer's cost per frame against the kernel's own: a long 44.1 kHz
// stereo float file through tandrel-render's render path (read, process,
// write, flush, rename) and the same frames through the kernel alone.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Render.h"

namespace tandrel::cli {
namespace {

constexpr int kRate = 44100;
// 26,460,000 frames; at 8 bytes a stereo frame that is about 212 MB of samples.
constexpr std::int64_t kFrames = std::int64_t{kRate} * 600;  // ten minutes
constexpr int kBlock = 512;

// Time is taken from the absolute frame number, offset included, so blocks made one after another
// join without a phase jump. The channels differ in pitch and level.
std::vector<float> signalBlock(std::size_t frames, std::int64_t offset) {
    std::vector<float> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(offset + static_cast<std::int64_t>(i)) / kRate;
        s[2 * i] = static_cast<float>(0.6 * std::sin(6.283185307179586 * 220.0 * t));
        s[2 * i + 1] = static_cast<float>(0.5 * std::sin(6.283185307179586 * 331.0 * t));
    }
    return s;
}

// The static initializer writes the file on the first call; later calls only return the path.
const std::string& longInput() {
    static const std::string path = [] {
        // The process number keeps benchmark runs at the same time from writing to one file.
        const std::string p = "/tmp/tandrel-render-bench-" + std::to_string(getpid()) + ".wav";
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        // Chunks of 65536 frames keep memory small; the last one has the 48,992 frames left after
        // 403 full chunks.
        for (std::int64_t at = 0; at < kFrames; at += 65536) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::int64_t>(65536, kFrames - at));
            sf_writef_float(f, signalBlock(n, at).data(), static_cast<sf_count_t>(n));
        }
        sf_close(f);
        std::atexit([] { std::remove(longInput().c_str()); });
        return p;
    }();
    return path;
}

// Shared by both benchmarks, so that their difference is the cost around the kernel and not a
// different setting.
void busySettings(ParameterValues& v) {
    v[kHigh] = 0.7f;
    v[kBass] = 0.8f;
    v[kThresh] = 0.4f;
    v[kFader] = 0.7f;
}

// The file's own frames, already in memory as the kernel's channel buffers.
void KernelPerFrame(benchmark::State& state) {
    const std::vector<float> interleaved = signalBlock(static_cast<std::size_t>(kFrames), 0);
    std::vector<float> inL(static_cast<std::size_t>(kFrames)), inR(inL.size());
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = interleaved[2 * i];
        inR[i] = interleaved[2 * i + 1];
    }
    std::vector<float> outL(kBlock), outR(kBlock);
    Kernel::Settings settings{defaultParameterValues(), static_cast<float>(kRate)};
    busySettings(settings.values);
    Kernel kernel;
    kernel.reset();
    std::size_t at = 0;
    for (auto _ : state) {
        kernel.process(inL.data() + at, inR.data() + at, outL.data(), outR.data(), kBlock,
                       settings);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        at += kBlock;
        // Wraps before a block would pass the end: 51,679 blocks fit, and the remaining 352 frames
        // go unused. The kernel's state carries on across the wrap.
        if (at + kBlock > inL.size()) at = 0;
    }
    // Counting frames, not blocks, makes the rate comparable with the file benchmark's.
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(KernelPerFrame);

void RenderFilePerFrame(benchmark::State& state) {
    // Fetched before the loop so that writing the input is not timed.
    const std::string& input = longInput();
    const std::string output = input + ".out.wav";
    RenderSettings settings;
    busySettings(settings.values);
    for (auto _ : state) {
        state.PauseTiming();  // replacing the last output would be timed otherwise
        std::remove(output.c_str());
        state.ResumeTiming();
        // Each pass renders with a new, reset kernel, so no state carries over from the pass
        // before.
        Kernel kernel;
        kernel.reset();
        std::atomic<std::int64_t> done{0};
        benchmark::DoNotOptimize(renderFile(input, output, settings, kernel, done));
    }
    std::remove(output.c_str());
    state.SetItemsProcessed(state.iterations() * kFrames);
}
// Wall-clock time includes waiting for the disk, which CPU time would leave out. The count is
// fixed at two because a single pass already covers ten minutes of audio.
BENCHMARK(RenderFilePerFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace tandrel::cli

BENCHMARK_MAIN();
